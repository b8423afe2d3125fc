// The search and replace panel, its Chinese texts and look, and the go-to-line dialog.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { openEditor, setDoc, select, editorState, focusEditor, hex } from './editor_support.mjs';

let s;
before(async () => { s = await openEditor(); });
after(async () => { await s?.close(); });
beforeEach(async () => {
  const { page } = s;
  // Close whatever is open and start from a focused editor.
  if (await page.$('.cm-search')) await page.click('.cm-search [name=close]');
  if (await page.$('.cm-dialog')) await page.click('.cm-dialog .cm-dialog-close');
  await setDoc(page, '');
  await focusEditor(page);
});

const field = (page, name) => page.$eval(`.cm-search input[name=${name}]`, (e) => e.value);
const setField = async (page, name, value) => {
  await page.fill(`.cm-search input[name=${name}]`, value);
  await page.keyboard.up('Shift'); // a key release commits the field
};
// Every announcement made from now on, in order (the live region clears itself after a moment).
const recordAnnouncements = (page) => page.$eval('.cm-announced', (region) => {
  window.__announcements = [];
  if (region.__recorded) return;
  region.__recorded = true;
  new MutationObserver((records) => {
    for (const r of records) for (const n of r.addedNodes) if (n.nodeName === 'DIV') window.__announcements.push(n.textContent);
  }).observe(region, { childList: true });
});
const announcements = (page) => page.evaluate(() => window.__announcements);

async function openWith(page, query, opts = {}) {
  await page.keyboard.press('Control+f');
  await setField(page, 'search', query);
  for (const name of ['case', 're', 'word']) {
    const want = Boolean(opts[name]);
    if ((await page.$eval(`.cm-search input[name=${name}]`, (e) => e.checked)) !== want) {
      await page.click(`.cm-search input[name=${name}]`);
    }
  }
  if (opts.replace !== undefined) await setField(page, 'replace', opts.replace);
}

test('panel texts come from the phrase table', async () => {
  const { page } = s;
  await page.keyboard.press('Control+f');
  const texts = await page.$eval('.cm-search', (p) => ({
    fields: [...p.querySelectorAll('.cm-textfield')].map((f) => [f.placeholder, f.getAttribute('aria-label')]),
    buttons: [...p.querySelectorAll('button')].map((b) => b.textContent),
    labels: [...p.querySelectorAll('label')].map((l) => l.textContent),
    close: p.querySelector('[name=close]').getAttribute('aria-label'),
  }));
  assert.deepEqual(texts, {
    fields: [['查找', '查找'], ['替换', '替换']],
    buttons: ['下一个', '上一个', '所有', '替换', '替换全部', '×'],
    labels: ['区分大小写', '正则表达式', '单词'],
    close: '关闭',
  });
});

test('panel look', async () => {
  const { page } = s;
  await page.keyboard.press('Control+f');
  const look = await page.evaluate(() => {
    const p = document.querySelector('.cm-search');
    const cs = (e, pseudo) => getComputedStyle(e, pseudo);
    const btn = p.querySelector('button[name=next]');
    const input = p.querySelector('input[name=replace]'); // the search field has focus
    const label = p.querySelector('label');
    const box = label.querySelector('input');
    const close = p.querySelector('[name=close]');
    const pr = p.getBoundingClientRect(), cr = close.getBoundingClientRect();
    const lr = label.getBoundingClientRect(), br = box.getBoundingClientRect();
    return {
      panel: [cs(p.parentElement).backgroundColor, cs(p.parentElement).borderTopStyle + ' ' + cs(p.parentElement).borderTopColor, cs(p).padding],
      button: [cs(btn).backgroundColor, cs(btn).color, cs(btn).border, cs(btn).borderRadius, cs(btn).fontSize, cs(btn).padding, cs(btn).margin, cs(btn).cursor],
      field: [cs(input).backgroundColor, cs(input).border, cs(input).borderRadius, cs(input).fontSize, cs(input).padding],
      label: [cs(label).height, cs(label).lineHeight, cs(label).color, cs(label).textIndent, cs(label).whiteSpace, cs(label).marginRight],
      box: [br.width, br.height, br.left - lr.left, br.top - lr.top, cs(box).borderRadius, cs(box).borderColor, cs(box).appearance],
      close: [close.textContent, Math.round(pr.right - cr.right), Math.round(cr.top - pr.top), cs(close).borderStyle],
    };
  });
  assert.deepEqual(look.panel.map((v) => v.replace(/rgb\([^)]*\)/g, hex)), ['#f5f5f5', 'solid #dddddd', '10px']);
  assert.deepEqual([hex(look.button[0]), hex(look.button[1]), ...look.button.slice(2)],
    ['#ffffff', '#6c757d', '1px solid rgb(108, 117, 125)', '8px', '14px', '6px 12px', '8px', 'pointer']);
  assert.deepEqual([hex(look.field[0]), ...look.field.slice(1)], ['#ffffff', '1px solid rgb(224, 224, 224)', '8px', '14px', '7px 8px']);
  assert.deepEqual([look.label[0], look.label[1], hex(look.label[2]), ...look.label.slice(3)], ['40px', '40px', '#6c757d', '28px', 'nowrap', '20px']);
  assert.deepEqual([...look.box.slice(0, 4), look.box[4], hex(look.box[5]), look.box[6]], [22, 22, 0, 9, '5px', '#aaaaaa', 'none']);
  assert.deepEqual(look.close, ['×', 4, 0, 'none']);

  // A checked box is filled grey with its tick.
  await page.click('.cm-search input[name=case]');
  await page.waitForTimeout(300); // the 0.2 s transition
  const checked = await page.$eval('.cm-search input[name=case]', (b) => [
    getComputedStyle(b).backgroundColor, getComputedStyle(b, '::after').width, getComputedStyle(b, '::after').height,
    getComputedStyle(b, '::after').borderRightWidth, getComputedStyle(b, '::after').left, getComputedStyle(b, '::after').top,
  ]);
  assert.deepEqual([hex(checked[0]), ...checked.slice(1)], ['#6c757d', '4px', '10px', '2px', '7px', '2px']);
  await page.click('.cm-search input[name=case]');

  // A focused field: grey border and the blue ring, no outline.
  await page.focus('.cm-search input[name=search]');
  await page.waitForTimeout(400);
  const focused = await page.$eval('.cm-search input[name=search]', (e) => [getComputedStyle(e).borderColor, getComputedStyle(e).boxShadow, getComputedStyle(e).outlineStyle]);
  assert.deepEqual([hex(focused[0]), focused[1].replace(/rgba?\([^)]*\)/, hex), focused[2]], ['#6c757d', '#4361ee33 0px 0px 0px 3px', 'none']);
});

test('Ctrl+F offers the selection only up to 100 characters, line breaks as \\n', async () => {
  const { page } = s;
  const long = 'x'.repeat(101);
  await setDoc(page, `first\nsecond\n${long}\n`);
  // A previous query.
  await openWith(page, 'prev');
  await page.keyboard.press('Escape');
  await focusEditor(page);

  await select(page, [[13, 13 + 101]]);
  await page.keyboard.press('Control+f');
  assert.equal(await field(page, 'search'), 'prev', '101 characters are not offered');
  await page.keyboard.press('Escape');
  await focusEditor(page);

  await select(page, [[13, 13 + 100]]);
  await page.keyboard.press('Control+f');
  assert.equal(await field(page, 'search'), 'x'.repeat(100));
  await page.keyboard.press('Escape');
  await focusEditor(page);

  await select(page, [[2, 9]]);
  await page.keyboard.press('Control+f');
  assert.equal(await field(page, 'search'), 'rst\\nsec');
  await select(page, [[0, 0]]);
  await page.focus('.cm-search input[name=search]');
  await page.keyboard.press('Enter');
  assert.deepEqual((await editorState(page)).ranges, [[2, 9]], 'the offered text finds the selection again');
});

test('matching: case folding, wrapping, all', async () => {
  const { page } = s;
  await setDoc(page, 'a A a\nxA');
  await openWith(page, 'a');
  await page.click('.cm-search button[name=select]');
  assert.deepEqual((await editorState(page)).ranges, [[0, 1], [2, 3], [4, 5], [7, 8]]);

  await openWith(page, 'a', { case: true });
  await page.click('.cm-search button[name=select]');
  assert.deepEqual((await editorState(page)).ranges, [[0, 1], [4, 5]]);

  // Next from the last match wraps to the first, and announces it.
  await select(page, [[4, 5]]);
  await page.focus('.cm-search input[name=search]');
  await recordAnnouncements(page);
  await page.keyboard.press('Enter');
  assert.deepEqual((await editorState(page)).ranges, [[0, 1]]);
  assert.deepEqual(await announcements(page), ['当前匹配. a A a 位于行 1.']);
  await page.keyboard.press('Shift+Enter');
  assert.deepEqual((await editorState(page)).ranges, [[4, 5]]);
  await page.keyboard.press('F3');
  assert.deepEqual((await editorState(page)).ranges, [[0, 1]]);

  // By word: "a" inside "xA" is not a whole word.
  await openWith(page, 'a', { word: true });
  await page.click('.cm-search button[name=select]');
  assert.deepEqual((await editorState(page)).ranges, [[0, 1], [2, 3], [4, 5]]);
});

test('replacement text: $1 in regexp mode and in plain mode', async () => {
  const { page } = s;
  const cases = [
    ['(\\w+)@(\\w+)', '$2 at $1', { re: true }, 'me@host x', 'host at me x'],
    ['(\\w+)@(\\w+)', '[$&] $$ $3 $12', { re: true }, 'me@host', '[me@host] $ $3 me2'],
    ['me@host', '$1', {}, 'me@host', '$1'],
    ['a\\nb', '\\t', {}, 'a\nb', '\t'],
  ];
  for (const [query, replace, opts, doc, out] of cases) {
    await setDoc(page, doc);
    await openWith(page, query, { ...opts, replace });
    await recordAnnouncements(page);
    await page.click('.cm-search button[name=replaceAll]');
    assert.equal((await editorState(page)).doc, out, `${query} -> ${replace}`);
    assert.deepEqual(await announcements(page), ['已替换1个匹配项.']);
  }
});

test('replace off a match only selects; on a match it replaces and moves on', async () => {
  const { page } = s;
  await setDoc(page, 'one cat two cat');
  await openWith(page, 'cat', { replace: 'dog' });
  await select(page, [[0, 0]]);
  await page.click('.cm-search button[name=replace]');
  let st = await editorState(page);
  assert.equal(st.doc, 'one cat two cat');
  assert.deepEqual(st.ranges, [[4, 7]]);
  await recordAnnouncements(page);
  await page.click('.cm-search button[name=replace]');
  st = await editorState(page);
  assert.equal(st.doc, 'one dog two cat');
  assert.deepEqual(st.ranges, [[12, 15]]);
  // Only the replacement is spoken, not the library's match announcement read from the old text.
  assert.deepEqual(await announcements(page), ['已替换位于第1行的匹配项.']);

  // The line is the replaced match's, with the following match further down.
  await setDoc(page, 'x\ncat\ncat', [[2, 5]]);
  await recordAnnouncements(page);
  await page.click('.cm-search button[name=replace]');
  assert.equal((await editorState(page)).doc, 'x\ndog\ncat');
  assert.deepEqual(await announcements(page), ['已替换位于第2行的匹配项.']);
});

test('an invalid query only opens and focuses the panel', async () => {
  const { page } = s;
  await setDoc(page, 'abc');
  await openWith(page, '(', { re: true });
  await focusEditor(page);
  await page.keyboard.press('F3');
  assert.deepEqual((await editorState(page)).ranges, [[0, 0]]);
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('name')), 'search');
});

test('Esc reduces the selection first, then closes the panel', async () => {
  const { page } = s;
  await setDoc(page, 'ab ab ab');
  await openWith(page, 'ab');
  await page.click('.cm-search button[name=select]');
  await focusEditor(page);
  await page.keyboard.press('Escape');
  assert.deepEqual((await editorState(page)).ranges, [[0, 2]]);
  await page.keyboard.press('Escape');
  assert.deepEqual((await editorState(page)).ranges, [[2, 2]]);
  assert.ok(await page.$('.cm-search'));
  await page.keyboard.press('Escape');
  assert.equal(await page.$('.cm-search'), null);
});

test('Ctrl+Shift+L and Ctrl+D', async () => {
  const { page } = s;
  await setDoc(page, 'foo bar foo Foo foobar', [[0, 3]]);
  await page.keyboard.press('Control+Shift+KeyL');
  let st = await editorState(page);
  assert.deepEqual(st.ranges, [[0, 3], [8, 11], [16, 19]]);
  assert.equal(st.main, 0);

  await select(page, [[1, 1]]);
  await page.keyboard.press('Control+d');
  assert.deepEqual((await editorState(page)).ranges, [[0, 3]]);
  await page.keyboard.press('Control+d');
  // Whole words only, since the main range is exactly a word.
  assert.deepEqual((await editorState(page)).ranges, [[0, 3], [8, 11]]);
});

test('go-to-line forms', async () => {
  const { page } = s;
  const doc = Array.from({ length: 20 }, (_, i) => `line ${i + 1}`).join('\n');
  const lineStart = (n) => doc.split('\n').slice(0, n - 1).join('\n').length + (n > 1 ? 1 : 0);
  const cases = [
    ['+5', 3, lineStart(8)],
    ['-2', 3, lineStart(1)],
    ['50%', 3, lineStart(10)],
    ['9999', 3, lineStart(20)],
    ['7', 3, lineStart(7)],
    [':3', 3, lineStart(3) + 3],
    ['4:99', 3, lineStart(4) + 'line 4'.length],
  ];
  for (const [input, from, head] of cases) {
    await setDoc(page, doc, [[lineStart(from), lineStart(from)]]);
    await focusEditor(page);
    await page.keyboard.press('Control+Alt+g');
    assert.equal(await page.$eval('.cm-dialog input', (e) => e.value), String(from));
    await page.fill('.cm-dialog input', input);
    await page.keyboard.press('Enter');
    const st = await editorState(page);
    assert.deepEqual(st.ranges, [[head, head]], input);
    assert.equal(st.focused, true);
    assert.equal(await page.$('.cm-dialog'), null);
  }
  // Any other form does nothing but close.
  await setDoc(page, doc, [[5, 5]]);
  await page.keyboard.press('Control+Alt+g');
  const look = await page.$eval('.cm-dialog', (d) => {
    const cs = (e) => getComputedStyle(e);
    return [cs(d).padding, cs(d.querySelector('label')).fontSize, cs(d.querySelector('.cm-button')).backgroundImage,
      cs(d.querySelector('.cm-textfield')).borderColor, d.querySelector('label').textContent];
  });
  assert.equal(look[0], '2px 6px 4px');
  assert.match(look[2], /linear-gradient\(rgb\(239, 241, 245\), rgb\(217, 217, 223\)\)/);
  assert.equal(look[3], 'rgb(192, 192, 192)');
  assert.equal(look[4], 'Go to line: ');
  await page.fill('.cm-dialog input', 'abc');
  await page.keyboard.press('Enter');
  assert.deepEqual((await editorState(page)).ranges, [[5, 5]]);
});
