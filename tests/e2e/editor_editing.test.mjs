// Editing aids and keys of the editor, in the built page. Each case starts from a document with
// the cursor marked by "|" and checks the document (and cursor) after some keys.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openEditor, setDoc, editorState, focusEditor, paste } from './editor_support.mjs';

let s;
before(async () => { s = await openEditor(); });
after(async () => { await s?.close(); });

function parse(marked) {
  const at = marked.indexOf('|');
  return { doc: marked.replace('|', ''), at };
}

async function run(page, start, keys) {
  const { doc, at } = parse(start);
  await setDoc(page, doc, [[at, at]]);
  await focusEditor(page);
  for (const k of keys) {
    if (k.startsWith('type:')) await page.keyboard.type(k.slice(5), { delay: 20 });
    else await page.keyboard.press(k);
  }
  const st = await editorState(page);
  const head = st.ranges[st.main][1];
  return st.doc.slice(0, head) + '|' + st.doc.slice(head);
}

test('auto-closing, tag closing, Enter and re-indent', async (t) => {
  const cases = [
    // [name, start, keys, expected]
    ['JSON: { is closed', '|', ['type:{'], '{|}'],
    ['JSON: [ before a blank is closed', '{"a": | }', ['type:['], '{"a": [|] }'],
    ['JSON: a quote after a letter is not doubled', '{"a|}', ['type:"'], '{"a"|}'],
    ['JSON: ( is not an opener', '[|]', ['type:('], '[(|]'],
    ['JSON: typing the closer steps over the inserted one', '|', ['type:{}'], '{}|'],
    ['JSON: Backspace between a pair removes both', '[[|]]', ['Backspace'], '[|]'],
    ['JSON: Enter between braces', '{|}', ['Enter'], '{\n  |\n}'],
    ['JSON: a closing brace re-indents its line', '{\n  "a": {\n    "b": 1\n    |\n}', ['type:}'], '{\n  "a": {\n    "b": 1\n  }|\n}'],
    ['YAML: ( before a letter is not closed', 'a: |x', ['type:('], 'a: (|x'],
    ['YAML: ( before a blank is closed', 'a: | ', ['type:('], 'a: (|) '],
    ["YAML: ' is paired", 'a: |', ["type:'"], "a: '|'"],
    ['XML: > of an opening tag closes the element', '<r>|</r>', ['type:<a>'], '<r><a>|</a></r>'],
    ['XML: "</" completes the innermost open element', '<r><a>x|</r>', ['type:</'], '<r><a>x</a>|</r>'],
    ['XML: Enter between tags', '<r><a>|</a></r>', ['Enter'], '<r><a>\n  |\n</a></r>'],
    ['XML: a quote after a letter is not doubled', '<r a=|/>', ['type:"'], '<r a="|"/>'],
  ];
  for (const [name, start, keys, expected] of cases) {
    await t.test(name, async () => assert.equal(await run(s.page, start, keys), expected));
  }
});

test('keys (Windows bindings everywhere)', async (t) => {
  const cases = [
    ['Ctrl+Y redoes', 'a|', ['type:b', 'Control+z', 'Control+y'], 'ab|'],
    ['Ctrl+Shift+Z does not redo', 'a|', ['type:b', 'Control+z', 'Control+Shift+KeyZ'], 'a|'],
    ['Ctrl+Shift+K deletes the line', 'x\ny|y\nz', ['Control+Shift+KeyK'], 'x\nz|'],
    ['Alt+L then typing replaces the line', 'x\ny|y\nz', ['Alt+l', 'type:q'], 'x\nq|z'],
    ['Ctrl+Enter opens a line after', 'a|b\nc', ['Control+Enter'], 'ab\n|\nc'],
    ['Alt+Down moves the line', 'a|\nb', ['Alt+ArrowDown'], 'b\na|'],
    ['Shift+Alt+Down copies the line', 'a|\nb', ['Shift+Alt+ArrowDown'], 'a\na|\nb'],
    ['Home goes to the indentation, then the line start', '  ab|', ['Home'], '  |ab'],
    ['Home twice reaches the line start', '  ab|', ['Home', 'Home'], '|  ab'],
    ['Ctrl+Backspace deletes a word', 'one two|', ['Control+Backspace'], 'one |'],
    ['Tab indents by two spaces', 'a: |1', ['Tab'], '  a: |1'],
    ['Ctrl+] indents, Ctrl+[ dedents', 'a|', ['Control+BracketRight', 'Control+BracketRight', 'Control+BracketLeft'], '  a|'],
    ['Ctrl+/ comments YAML lines with #', 'a: |1', ['Control+Slash'], '# a: |1'],
    ['Ctrl+/ comments XML with <!-- -->', '<r>|</r>', ['Control+Slash'], '<!-- <r>|</r> -->'],
    ['Shift+Alt+A wraps the XML selection in a block comment', '<r>|</r>', ['Shift+Home', 'Shift+Alt+KeyA'], '<!-- |<r> --></r>'],
    ['Shift+Ctrl+\\ jumps to the matching bracket', '[1, |[2]]', ['Control+Shift+Backslash'], '[1, [2]|]'],
    ['F8 does nothing', '[1|]', ['F8'], '[1|]'],
    ['Ctrl+M: Tab then leaves the editor', 'a|', ['Control+m', 'Tab'], 'a|'],
  ];
  for (const [name, start, keys, expected] of cases) {
    await t.test(name, async () => {
      assert.equal(await run(s.page, start, keys), expected);
      // Leave tab-focus mode and any panel behind.
      if (name.startsWith('Ctrl+M')) {
        assert.equal(await s.page.evaluate(() => document.activeElement?.classList.contains('cm-content')), false);
        await focusEditor(s.page);
        await s.page.keyboard.press('Control+m');
      }
    });
  }
});

test('Ctrl+I selects the enclosing syntax node, then the next larger one', async () => {
  const { page } = s;
  await setDoc(page, '{"a": [1, 22]}', [[11, 11]]);
  await focusEditor(page);
  await page.keyboard.press('Control+i');
  assert.deepEqual((await editorState(page)).ranges, [[10, 12]]);
  await page.keyboard.press('Control+i');
  assert.deepEqual((await editorState(page)).ranges, [[6, 13]]);
});

test('Ctrl+Alt+Down adds a cursor below; Esc returns to one', async () => {
  const { page } = s;
  await setDoc(page, 'ab\ncd', [[1, 1]]);
  await focusEditor(page);
  await page.keyboard.press('Control+Alt+ArrowDown');
  assert.deepEqual((await editorState(page)).ranges, [[1, 1], [4, 4]]);
  await page.keyboard.press('Escape');
  assert.equal((await editorState(page)).ranges.length, 1);
});

test('whole-line copy and its paste go in as whole lines', async () => {
  const { page } = s;
  await setDoc(page, 'one\ntwo', [[5, 5]]);
  const copied = await page.evaluate(() => {
    const dt = new DataTransfer();
    const ev = new ClipboardEvent('copy', { clipboardData: dt, bubbles: true, cancelable: true });
    document.querySelector('.cm-content').dispatchEvent(ev);
    return dt.getData('text/plain');
  });
  assert.equal(copied, 'two');
  await setDoc(page, 'one\ntwo', [[1, 1]]);
  await paste(page, copied);
  const st = await editorState(page);
  assert.equal(st.doc, 'two\none\ntwo');
  assert.deepEqual(st.ranges, [[5, 5]], 'the cursor keeps its place in its own line');
});

test('XML completion: Ctrl+Space in text offers the closing tag', async () => {
  const { page } = s;
  // r is still open where the cursor stands.
  await setDoc(page, '<r><a/><b/>', [[7, 7]]);
  await focusEditor(page);
  await page.keyboard.press('Control+Space');
  await page.waitForSelector('.cm-tooltip-autocomplete');
  const options = await page.$$eval('.cm-tooltip-autocomplete li', (li) => li.map((e) => [e.textContent, e.getAttribute('aria-selected')]));
  assert.deepEqual(options, [['</r>', 'true']]);
  await page.waitForTimeout(150); // the list ignores Enter for a moment after it opens
  await page.keyboard.press('Enter');
  assert.equal((await editorState(page)).doc, '<r><a/></r><b/>');
});

test('undo joins edits under 500 ms and keeps at least 100 steps', async () => {
  const { page } = s;
  await setDoc(page, '', [[0, 0]]);
  await focusEditor(page);
  await page.waitForTimeout(600);
  await page.keyboard.type('ab', { delay: 50 });
  await page.waitForTimeout(600);
  await page.keyboard.type('c');
  await page.keyboard.press('Control+z');
  assert.equal((await editorState(page)).doc, 'ab');
  await page.keyboard.press('Control+z');
  assert.equal((await editorState(page)).doc, '');

  // 110 separate steps (isolated by selection-free gaps) all undo one by one.
  await page.evaluate(() => {
    const v = document.querySelector('.cm-content').cmTile.root.view;
    for (let i = 0; i < 110; i++) {
      v.dispatch({ changes: { from: v.state.doc.length, insert: 'x' }, userEvent: 'input.type', annotations: [] });
      v.dispatch({ selection: { anchor: 0 } }); // a selection change ends the group
      v.dispatch({ selection: { anchor: v.state.doc.length } });
    }
  });
  const before = (await editorState(page)).doc.length;
  for (let i = 0; i < 105; i++) await page.keyboard.press('Control+z');
  assert.equal(before - (await editorState(page)).doc.length, 105);
});

// Screen point of a document position (middle of the character cell's left edge).
const coords = (page, pos) => page.evaluate((pos) => {
  const v = document.querySelector('.cm-content').cmTile.root.view;
  const c = v.coordsAtPos(pos);
  return { x: c.left + 1, y: (c.top + c.bottom) / 2 };
}, pos);

test('pointer: Ctrl+click adds a cursor, Alt+drag selects a rectangle with a crosshair', async () => {
  const { page } = s;
  await setDoc(page, 'abcd\nefgh\nijkl', [[0, 0]]);
  await focusEditor(page);
  let p = await coords(page, 7);
  await page.keyboard.down('Control');
  await page.mouse.click(p.x, p.y);
  await page.keyboard.up('Control');
  assert.deepEqual((await editorState(page)).ranges, [[0, 0], [7, 7]]);

  const a = await coords(page, 1), b = await coords(page, 13);
  await page.keyboard.down('Alt');
  assert.equal(await page.$eval('.cm-content', (e) => getComputedStyle(e).cursor), 'crosshair');
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(b.x, b.y, { steps: 5 });
  await page.mouse.up();
  await page.keyboard.up('Alt');
  assert.deepEqual((await editorState(page)).ranges, [[1, 3], [6, 8], [11, 13]]);

  // Copy takes the text of every range, joined by line breaks.
  const copied = await page.evaluate(() => {
    const dt = new DataTransfer();
    document.querySelector('.cm-content').dispatchEvent(new ClipboardEvent('copy', { clipboardData: dt, bubbles: true, cancelable: true }));
    return dt.getData('text/plain');
  });
  assert.equal(copied, 'bc\nfg\njk');
});

test('pointer: dragging selected text moves it, with Ctrl it copies', async () => {
  const { page } = s;
  for (const [ctrl, expected] of [[false, ' cdab'], [true, 'ab cdab']]) {
    await setDoc(page, 'ab cd', [[0, 2]]);
    await focusEditor(page);
    const from = await coords(page, 1), to = await coords(page, 5);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    if (ctrl) await page.keyboard.down('Control');
    await page.mouse.move(to.x + 3, to.y, { steps: 8 });
    await page.mouse.up();
    if (ctrl) await page.keyboard.up('Control');
    assert.equal((await editorState(page)).doc, expected, ctrl ? 'copy' : 'move');
  }
});

test('foldable ranges per language', async () => {
  const { page } = s;
  const cases = [
    ['{\n  "a": [\n    1\n  ],\n  "b": {}\n}', [1, 2]],
    ['<r>\n  <a>\n    x\n  </a>\n  <b/>\n</r>', [1, 2]],
    ['a:\n  b: 1\n  c:\n    - 1\n    - 2\nd: |\n  text\n  more\n', [1, 3, 6]],
  ];
  for (const [doc, lines] of cases) {
    await setDoc(page, doc);
    // Gutter elements exist only for marked lines; find each one's line by its height.
    const marked = await page.evaluate(() => {
      const v = document.querySelector('.cm-content').cmTile.root.view;
      return [...document.querySelectorAll('.cm-foldGutter .cm-gutterElement:not([style*="hidden"])')]
        .filter((e) => e.textContent === '⌄')
        .map((e) => v.state.doc.lineAt(v.lineBlockAtHeight(e.getBoundingClientRect().top + 1 - v.documentTop).from).number);
    });
    assert.deepEqual(marked, lines, doc);
  }
});
