// Cursor path to card focus, and the change notification to the graph, in the built page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  openEditor, setDoc, select, editorState, paste, focusEditor, pathLogs, graphView, setGraphView, centredCard, graphCards,
} from './editor_support.mjs';

let s;
before(async () => { s = await openEditor(); });
after(async () => { await s?.close(); });

const SENTINEL = { x: 13, y: 17, scale: 0.5 };
const DOC = '{"a": [1, {"b": 2}], "c": true}';
const XML = '<r><a><b>t</b></a><item>1</item><item>2</item></r>';
const ESC = '{"o": {"a\\u0062": {"x": 1}}}';
const LIST = '{"list": [1, 2], "list]": 5}';
const OBJ = '{"o": {"k": [1]}, "o]": true}';

test('the cursor path table: which card the view centres', async (t) => {
  const cases = [
    // [name, doc, head, logged path, centred card or null when nothing moves]
    ['inside the key "a"', DOC, DOC.indexOf('"a"') + 1, 'a', 'a'],
    ['right after the 2', DOC, DOC.indexOf('2') + 1, 'a[1].b', 'a[1]'],
    ['right after the 1', DOC, DOC.indexOf('1') + 1, 'a[0]', 'a'],
    ['right after the "["', DOC, DOC.indexOf('[') + 1, 'a[0]', 'a'],
    ['inside true', DOC, DOC.indexOf('true') + 2, 'c', null],
    ['at offset 0', DOC, 0, '', null],
    ['right after the first "{"', DOC, 1, '', null],
    ['a boolean counts as an element', '[true, {"x": 1}]', 10, '[1].x', '[1]'],
    ['a scalar of the root array', '[1, 2]', 5, '[1]', null],
    ['XML text inside r/a/b', XML, XML.indexOf('t<'), 'r.a.b', 'r.a'],
    ['XML repeated elements', XML, XML.indexOf('2<'), 'r.item', 'r.item'],
    ['an escaped key misses its card', ESC, ESC.indexOf('"x"') + 1, 'o.a\\u0062.x', null],
    ['the shortened path of an escaped key can match', ESC, ESC.indexOf('u0062'), 'o.a\\u0062', 'o'],
    ['a key ending in "]" is no index', LIST, LIST.indexOf('5') + 1, 'list]', null],
    ['a key ending in "]" beside an object of that name', OBJ, OBJ.indexOf('true') + 2, 'o]', null],
    ['YAML gives no path', 'a:\n  b: 1\n', 8, '', null],
    ['a query string gives no path', '?a=1&b=2', 3, '', null],
  ];
  for (const [name, doc, head, path, card] of cases) {
    await t.test(name, async () => {
      const { page, logs } = s;
      await setDoc(page, doc, [[head, head]]);
      await setGraphView(page, SENTINEL.x, SENTINEL.y, SENTINEL.scale);
      const from = logs.length;
      await select(page, [[head, head]]);
      assert.deepEqual(pathLogs(logs, from), [path]);
      if (card === null) assert.deepEqual(await graphView(page), SENTINEL, 'nothing moves');
      else {
        assert.equal(await centredCard(page), card);
        assert.equal((await graphView(page)).scale, SENTINEL.scale, 'kept the scale');
      }
    });
  }
});

test('several ranges: only the main head counts', async () => {
  const { page, logs } = s;
  await setDoc(page, DOC);
  const from = logs.length;
  await select(page, [[DOC.indexOf('2') + 1, DOC.indexOf('2') + 1], [DOC.indexOf('"a"') + 1, DOC.indexOf('"a"') + 1]], 1);
  assert.deepEqual(pathLogs(logs, from), ['a']);
  assert.equal(await centredCard(page), 'a');
});

test('a cursor far down a long document: its card is centred once the parse gets there', async () => {
  const { page, logs } = s;
  // About 1.3 MB pretty-printed, far more than the editor parses at once.
  const records = Array.from({ length: 10000 }, (_, i) => ({ id: i, tags: ['a', 'b'], owner: { email: `u${i}@x.test` } }));
  const doc = JSON.stringify(records, null, 2);
  await setDoc(page, doc);
  await setGraphView(page, SENTINEL.x, SENTINEL.y, SENTINEL.scale);
  const from = logs.length;
  const head = doc.lastIndexOf('u9998@') + 2;
  await select(page, [[head, head]]);
  await page.waitForFunction(() => window.__lumatroveGraph.getView().x !== 13, null, { timeout: 60000 });
  await page.evaluate(() => window.__lumatroveGraph.nextFrame());
  assert.deepEqual(pathLogs(logs, from), ['[9998].owner.email']);
  assert.equal(await centredCard(page), '[9998].owner');
});

test('typing: the graph is rebuilt first, then the cursor card is centred', async () => {
  const { page } = s;
  const at = DOC.indexOf('2') + 1;
  await setDoc(page, DOC, [[at, at]]);
  await focusEditor(page);
  await page.keyboard.type('5');
  assert.deepEqual((await graphCards(page)).find(([p]) => p === 'a[1]'), ['a[1]', [['b', '25']]]);
  assert.equal(await centredCard(page), 'a[1]');
});

test('change notification', async (t) => {
  const { page } = s;
  await t.test('the first character typed into the empty editor redraws the graph', async () => {
    await setDoc(page, '');
    await focusEditor(page);
    await setGraphView(page, SENTINEL.x, SENTINEL.y, SENTINEL.scale);
    await page.keyboard.type('{');
    assert.equal((await editorState(page)).doc, '{}');
    assert.deepEqual(await graphView(page), { x: 80, y: 0, scale: 1 }, 'redrawn (the view is reset)');
  });

  await t.test('a paste over an identical selection sends nothing', async () => {
    await setDoc(page, 'k: same\n', [[3, 7]]);
    await setGraphView(page, SENTINEL.x, SENTINEL.y, SENTINEL.scale);
    await paste(page, 'same');
    const st = await editorState(page);
    assert.equal(st.doc, 'k: same\n');
    assert.deepEqual(await graphView(page), SENTINEL, 'no redraw (a redraw resets the view)');
  });

  await t.test('a CRLF paste reaches the graph with "\\n" breaks', async () => {
    await setDoc(page, '');
    await paste(page, 'a: 1\r\nb: 2\r\nc: |\r\n  x\r\n  y\r\n');
    const st = await editorState(page);
    assert.equal(st.doc, 'a: 1\nb: 2\nc: |\n  x\n  y\n');
    assert.deepEqual(await graphCards(page), [['', [['a', '1'], ['b', '2'], ['c', 'x\ny\n']]]]);
  });
});
