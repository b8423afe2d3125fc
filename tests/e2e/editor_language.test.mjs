// The editor in the built page: language switching, token colours, the look and the placeholder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openEditor, setDoc, editorState, focusEditor, tokenColour, hex } from './editor_support.mjs';

let s;
before(async () => { s = await openEditor(); });
after(async () => { await s?.close(); });

// The language names itself on the content element.
const languageOf = (page) => page.$eval('.cm-content', (e) => e.getAttribute('data-language'));

test('starts empty, unfocused, as JSON, with the placeholder in #888', async () => {
  const { page } = s;
  const st = await editorState(page);
  assert.equal(st.doc, '');
  assert.equal(st.focused, false);
  assert.equal(await languageOf(page), 'json');
  const ph = await page.$eval('.cm-placeholder', (e) => [e.textContent, getComputedStyle(e).color]);
  assert.deepEqual([ph[0], hex(ph[1])], ['敢不敢把json/xml/yaml/url贴这里', '#888888']);
});

test('language follows the whole text', async () => {
  const { page } = s;
  const cases = [
    ['  {"a": 1}  \n', 'json'],
    ['{"a": 1', 'yaml'],
    ['<r><a>x</a>', 'xml'],
    ['<r><a>x</a', 'yaml'],
    ['a=1&b=2', 'yaml'],
    ['https://example.org/p?a=1&b=2', 'yaml'],
    ['[1, 2]', 'json'],
    ['', 'yaml'],
  ];
  for (const [text, lang] of cases) {
    await setDoc(page, text);
    assert.equal(await languageOf(page), lang, JSON.stringify(text));
  }
});

test('an XML text being typed is YAML until it ends with ">"', async () => {
  const { page } = s;
  await setDoc(page, '');
  await focusEditor(page);
  const seen = [];
  for (const ch of '<r>x</r') {
    await page.keyboard.insertText(ch);
    seen.push(await languageOf(page));
  }
  assert.deepEqual(seen, ['yaml', 'yaml', 'xml', 'yaml', 'yaml', 'yaml', 'yaml']);
  await page.keyboard.insertText('>');
  assert.equal(await languageOf(page), 'xml');
});

test('token colours per language', async () => {
  const { page } = s;
  const table = [
    ['{"key": "val", "n": 12, "t": true, "f": false, "z": null}', [
      ['"val"', '#aa1111'], ['12', '#116644'], ['true', '#221199'], ['false', '#221199'], ['null', '#770088'],
      ['"key"', '#0f0f0f'],
    ]],
    ['<?xml version="1.0"?><!DOCTYPE r><r a="v">text &amp; <!-- c --><![CDATA[d]]></r></q>', [
      ['"v"', '#aa1111'], ['&amp;', '#aa1111'], ['r', '#008855'], ['<!-- c -->', '#994400'],
      ['<?xml version="1.0"?>', '#404740'], ['<!DOCTYPE r>', '#404740'], ['<![CDATA[d]]>', '#ee4400'],
      ['q', '#ff0000'], ['a', '#0f0f0f'],
    ]],
    ['%YAML 1.2\n---\nkey: plain\n"qk": \'qv\'\nanc: &x !!str v\nali: *x\nblk: |\n  body\n# note\n...\n', [
      ['key', '#0000cc'], ['"qk"', '#0000cc'], ["'qv'", '#aa1111'], ['&x', '#221199'], ['*x', '#221199'],
      ['!!str', '#008855'], ['%YAML', '#770088'], ['1.2', '#aa1111'], ['# note', '#994400'], ['---', '#404740'],
      ['...', '#404740'], ['|', '#ee4400'], ['plain', '#0f0f0f'],
    ]],
  ];
  for (const [doc, tokens] of table) {
    await setDoc(page, doc);
    await page.waitForTimeout(50);
    for (const [token, colour] of tokens) {
      assert.equal(hex(await tokenColour(page, token)), colour, `${token} in ${doc.slice(0, 12)}`);
    }
  }
});
