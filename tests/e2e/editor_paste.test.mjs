// Paste reformatting and the change notification it causes, in the built page.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { openEditor, setDoc, select, editorState, paste, focusEditor } from './editor_support.mjs';

const MINI = '{"a":[1,{"b":"x"}]}';
const PRETTY = '{\n  "a": [\n    1,\n    {\n      "b": "x"\n    }\n  ]\n}';

let s;
before(async () => { s = await openEditor(); });
after(async () => { await s?.close(); });
beforeEach(async () => {
  await setDoc(s.page, '');
  await focusEditor(s.page);
});

test('the paste table', async (t) => {
  const cases = [
    {
      name: 'minified JSON into the empty editor: formatted, cursor stays at 0, no scroll',
      doc: '', ranges: [[0, 0]], clip: MINI,
      reformatted: true, out: PRETTY, sel: [[0, 0]],
    },
    {
      name: 'JSON over a selection: only that part is replaced and then selected',
      doc: 'k: AAA\n', ranges: [[3, 6]], clip: MINI,
      reformatted: true, out: `k: ${PRETTY}\n`, sel: [[3, 3 + PRETTY.length]],
    },
    {
      name: 'three cursors: inserted once at the main range, the others shift',
      doc: 'a\nb\nc', ranges: [[0, 0], [2, 2], [4, 4]], main: 1, clip: MINI,
      reformatted: true, out: `a\n${PRETTY}b\nc`, sel: [[0, 0], [2, 2], [4 + PRETTY.length, 4 + PRETTY.length]], mainOut: 1,
    },
    {
      name: 'already formatted: the editor\'s own paste, cursor after the text',
      doc: '', ranges: [[0, 0]], clip: PRETTY,
      reformatted: false, out: PRETTY, sel: [[PRETTY.length, PRETTY.length]],
    },
    {
      name: 'CRLF copy of formatted JSON: replaced by the "\\n" version',
      doc: '', ranges: [[0, 0]], clip: PRETTY.replace(/\n/g, '\r\n'),
      reformatted: true, out: PRETTY, sel: [[0, 0]],
    },
    {
      name: 'YAML with as many lines as cursors: one line per cursor',
      doc: 'x\ny', ranges: [[1, 1], [3, 3]], clip: 'p: 1\nq: 2',
      reformatted: false, out: 'xp: 1\nyq: 2', sel: [[5, 5], [11, 11]],
    },
    {
      name: 'a query string goes in unchanged',
      doc: '', ranges: [[0, 0]], clip: 'a=1&b=2',
      reformatted: false, out: 'a=1&b=2', sel: [[7, 7]],
    },
    {
      name: 'JSON that cannot be read: pasted as it is',
      doc: '', ranges: [[0, 0]], clip: '{"a":}',
      reformatted: false, out: '{"a":}', sel: [[6, 6]],
    },
    {
      name: 'a clipboard without text: the selection is emptied',
      doc: 'keep DROP keep', ranges: [[5, 9]], clip: null,
      reformatted: false, out: 'keep  keep', sel: [[5, 5]],
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { page } = s;
      await setDoc(page, c.doc, c.ranges, c.main ?? 0);
      await page.evaluate(() => { document.querySelector('.cm-scroller').scrollTop = 0; });
      await paste(page, c.clip);
      const st = await editorState(page);
      assert.equal(st.doc, c.out);
      assert.deepEqual(st.ranges, c.sel);
      if (c.mainOut !== undefined) assert.equal(st.main, c.mainOut);
      if (c.reformatted && c.sel[0][0] === 0) assert.equal(st.scrollTop, 0, 'no scroll');
    });
  }
});

test('a long formatted paste into the empty editor does not scroll', async () => {
  const { page } = s;
  const big = JSON.stringify({ list: Array.from({ length: 200 }, (_, i) => ({ i })) });
  await paste(page, big);
  const st = await editorState(page);
  assert.ok(st.lines > 100);
  assert.deepEqual(st.ranges, [[0, 0]]);
  assert.equal(st.scrollTop, 0);
});

test('the replacement can be undone in one step', async () => {
  const { page } = s;
  await setDoc(page, '');
  await page.waitForTimeout(600);
  await paste(page, MINI);
  await page.waitForTimeout(600);
  await page.keyboard.press('Control+z');
  assert.equal((await editorState(page)).doc, '');
  await page.keyboard.press('Control+y');
  assert.equal((await editorState(page)).doc, PRETTY);
});

test('the formatted paste sets no selection, so no path is computed for it', async () => {
  const { page, logs } = s;
  const from = logs.length;
  await paste(page, MINI);
  assert.equal(logs.slice(from).filter((l) => l.text.startsWith('paths = ')).length, 0);
  await select(page, [[PRETTY.indexOf('"x"') + 1, PRETTY.indexOf('"x"') + 1]]);
  assert.deepEqual(logs.slice(from).filter((l) => l.text.startsWith('paths = ')).map((l) => l.text), ['paths = a[1].b']);
});

test('the switch takes effect at the next paste', async () => {
  const { page } = s;
  const nested = '{"a":"{\\"b\\":1}"}';
  await paste(page, nested);
  assert.equal((await editorState(page)).doc, '{\n  "a": "{\\"b\\":1}"\n}');

  // Turn "增强感知" on in the drawer, then close it.
  await page.click('[aria-label="设置"]');
  await page.click('[role=switch]');
  assert.equal(await page.getAttribute('[role=switch]', 'aria-checked'), 'true');
  await page.keyboard.press('Escape');
  await page.waitForTimeout(400);

  await setDoc(page, '');
  await paste(page, nested);
  assert.equal((await editorState(page)).doc, '{\n  "a": {\n    "b": 1\n  }\n}');
});
