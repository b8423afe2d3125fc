// The editor's look in the built page: gutters, lines, cursor, selections, marks, placeholders.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openEditor, setDoc, select, focusEditor, hex, editorState } from './editor_support.mjs';

let s;
before(async () => {
  // Break the cursor hook's log line once, to see that its error is reported and editing goes on.
  s = await openEditor({
    initScripts: [() => {
      const info = console.info.bind(console);
      console.info = (...args) => {
        if (String(args[0]).startsWith('paths = ') && window.__breakPathsOnce) {
          window.__breakPathsOnce = false;
          throw new Error('broken hook');
        }
        info(...args);
      };
    }],
  });
});
after(async () => { await s?.close(); });

const style = (page, selector, props, pseudo) => page.$eval(selector, (e, [props, pseudo]) => {
  const cs = getComputedStyle(e, pseudo);
  return Object.fromEntries(props.map((p) => [p, cs.getPropertyValue(p)]));
}, [props, pseudo ?? null]);

const colours = (o) => Object.fromEntries(Object.entries(o).map(([k, v]) => [k, v.replace(/rgba?\([^)]*\)/g, hex)]));

test('gutters, active line, text', async () => {
  const { page } = s;
  await setDoc(page, '{\n  "a": [1,\n    2]\n}', [[5, 5]]);
  assert.deepEqual(colours(await style(page, '.cm-gutters', ['background-color', 'color', 'border-right'])), {
    'background-color': '#f5f5f5', color: '#6c6c6c', 'border-right': '1px solid #dddddd',
  });
  assert.deepEqual(await style(page, '.cm-lineNumbers .cm-gutterElement:not([style*="hidden"]):nth-child(2)', ['padding', 'min-width', 'text-align']), {
    padding: '0px 3px 0px 5px', 'min-width': '20px', 'text-align': 'right',
  });
  assert.deepEqual(colours(await style(page, '.cm-lineNumbers .cm-activeLineGutter', ['background-color'])), { 'background-color': '#e2f2ff' });
  assert.deepEqual(colours(await style(page, '.cm-activeLine', ['background-color'])), { 'background-color': '#cceeff44' });
  assert.equal(await page.$eval('.cm-activeLine', (e) => e.textContent), '  "a": [1,');

  const scroller = await style(page, '.cm-scroller', ['font-family', 'line-height', 'font-size']);
  assert.equal(scroller['font-family'], 'monospace');
  assert.ok(Math.abs(parseFloat(scroller['line-height']) / parseFloat(scroller['font-size']) - 1.4) < 1e-9);
  assert.deepEqual(await style(page, '.cm-content', ['padding-top', 'padding-bottom', 'tab-size', 'white-space']), {
    'padding-top': '4px', 'padding-bottom': '4px', 'tab-size': '2', 'white-space': 'pre',
  });
  assert.deepEqual(await style(page, '.cm-line', ['padding-left', 'padding-right']), { 'padding-left': '6px', 'padding-right': '2px' });
  assert.equal(hex((await style(page, '.cm-editor', ['color'])).color), '#0f0f0f');
  const [pane, editor] = await page.$eval('.cm-editor', (e) => [e.parentElement.clientHeight, e.getBoundingClientRect().height]);
  assert.equal(editor, pane, 'fills its pane');
});

test('fold gutter and folded ranges', async () => {
  const { page } = s;
  await setDoc(page, '{\n  "a": [1,\n    2]\n}', [[0, 0]]);
  // The gutter's hidden spacer element (used for its width) is left out.
  const foldMarks = () => page.$$eval('.cm-foldGutter .cm-gutterElement:not([style*="hidden"]) span', (ss) => ss.map((e) => [e.textContent, e.title]));
  const markers = await foldMarks();
  assert.deepEqual(markers, [['⌄', 'Fold line'], ['⌄', 'Fold line']]);
  await page.click('.cm-foldGutter .cm-gutterElement:not([style*="hidden"]) span >> nth=1');
  const folded = await foldMarks();
  assert.deepEqual(folded[1], ['›', 'Unfold line']);
  const ph = await page.$eval('.cm-foldPlaceholder', (e) => [e.textContent, e.title, e.getAttribute('aria-label')]);
  assert.deepEqual(ph, ['…', 'unfold', 'folded code']);
  assert.deepEqual(colours(await style(page, '.cm-foldPlaceholder', ['color', 'background-color', 'border', 'border-radius', 'cursor', 'margin', 'padding'])), {
    color: '#888888', 'background-color': '#eeeeee', border: '1px solid #dddddd', 'border-radius': '2.8px', cursor: 'pointer', // 0.2em of the 14 px text
    margin: '0px 1px', padding: '0px 1px',
  });
  await page.click('.cm-foldPlaceholder');
  // The unfold lands with the editor's next update; wait for it rather than racing it.
  await page.waitForSelector('.cm-foldPlaceholder', { state: 'detached', timeout: 10000 });
  assert.equal(await page.$('.cm-foldPlaceholder'), null);
});

test('a folded range opens on the press, even when its line is redrawn before the release', async () => {
  // Focusing the editor can move the cursor into the folded line between press and release, which
  // redraws the placeholder: a click on the old one alone would then be lost.
  const { page } = s;
  const doc = '{\n  "a": [1,\n    2]\n}';
  await setDoc(page, doc, [[0, 0]]);
  await page.click('.cm-foldGutter .cm-gutterElement:not([style*="hidden"]) span >> nth=1');
  const box = await (await page.waitForSelector('.cm-foldPlaceholder')).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await select(page, [[doc.indexOf('[') + 1, doc.indexOf('[') + 1]]);
  await page.mouse.up();
  await page.waitForSelector('.cm-foldPlaceholder', { state: 'detached', timeout: 2000 });
  assert.equal((await editorState(page)).doc, doc);
});

test('cursor, selection and focus outline', async () => {
  const { page } = s;
  await setDoc(page, 'abc def', [[0, 3]]);
  await page.evaluate(() => document.activeElement?.blur());
  await page.waitForTimeout(100); // the editor notices focus changes a moment later
  assert.equal(hex((await style(page, '.cm-selectionBackground', ['background-color']))['background-color']), '#d9d9d9');
  assert.deepEqual(await page.$$eval('.cm-cursor', (cs) => cs.map((c) => getComputedStyle(c).display)), ['none'], 'hidden without focus');
  await focusEditor(page);
  assert.equal(hex((await style(page, '.cm-selectionBackground', ['background-color']))['background-color']), '#d7d4f0');
  assert.deepEqual(colours(await style(page, '.cm-editor', ['outline-style', 'outline-width', 'outline-color'])), {
    'outline-style': 'dotted', 'outline-width': '1px', 'outline-color': '#212121',
  });
  await select(page, [[2, 2]]);
  const cursor = await style(page, '.cm-cursor', ['border-left-style', 'border-left-color', 'border-left-width']);
  assert.equal(cursor['border-left-style'], 'solid');
  assert.equal(hex(cursor['border-left-color']), '#000000');
  assert.ok(Math.abs(parseFloat(cursor['border-left-width']) - 1.2) < 0.3, cursor['border-left-width']);
  const blink = await style(page, '.cm-cursorLayer', ['animation-duration', 'animation-iteration-count']);
  assert.deepEqual(blink, { 'animation-duration': '1.2s', 'animation-iteration-count': 'infinite' });
});

test('special characters', async () => {
  const { page } = s;
  await setDoc(page, 'a\u0007b\u200bc\u0001d\u00ade\tf');
  const shown = await page.$$eval('.cm-specialChar', (ss) => ss.map((e) => [e.textContent, e.title, getComputedStyle(e).color]));
  assert.deepEqual(shown, [
    ['\u2407', 'Control character bell', 'rgb(255, 0, 0)'],
    ['\u2022', 'Control character zero width space', 'rgb(255, 0, 0)'],
    ['\u2401', 'Control character 0x1', 'rgb(255, 0, 0)'],
    ['\u2022', 'Control character 0xad', 'rgb(255, 0, 0)'],
  ]);
});

test('bracket and tag matching, only while focused', async () => {
  const { page } = s;
  const marks = () => page.$$eval('.cm-matchingBracket, .cm-nonmatchingBracket', (ms) => ms.map((m) => [m.className.includes('non') ? 'non' : 'match', m.textContent, getComputedStyle(m).backgroundColor]));
  await setDoc(page, '{"a": [1, 2]}', [[6, 6]]);
  await page.evaluate(() => document.activeElement?.blur());
  await page.waitForTimeout(100); // the editor notices focus changes a moment later
  assert.deepEqual((await marks()).map((m) => hex(m[2])), ['#00000000', '#00000000']);
  await focusEditor(page);
  assert.deepEqual((await marks()).map((m) => [m[0], m[1], hex(m[2])]), [['match', '[', '#328c8252'], ['match', ']', '#328c8252']]);
  await setDoc(page, 'a: [1', [[4, 4]]);
  assert.deepEqual((await marks()).map((m) => [m[0], m[1], hex(m[2])]), [['non', '[', '#bb555544']]);
  await setDoc(page, '<root><a>x</a></root>', [[2, 2]]);
  assert.deepEqual((await marks()).map((m) => [m[0], m[1]]), [['match', 'root'], ['match', 'root']]);
});

test('selection matches: 1 to 200 characters, none beyond 100 visible', async () => {
  const { page } = s;
  await setDoc(page, 'ab ab ab\nab', [[0, 2]]);
  const marks = await page.$$eval('.cm-selectionMatch', (ms) => ms.map((m) => getComputedStyle(m).backgroundColor));
  assert.deepEqual(marks.map(hex), ['#99ff7780', '#99ff7780', '#99ff7780']);
  // Counted are the occurrences other than the selection itself.
  await setDoc(page, 'x '.repeat(102), [[0, 1]]);
  assert.equal((await page.$$('.cm-selectionMatch')).length, 0, '101 other visible occurrences: none marked');
  await setDoc(page, 'x '.repeat(101), [[0, 1]]);
  assert.equal((await page.$$('.cm-selectionMatch')).length, 100);
  const long = 'y'.repeat(201);
  await setDoc(page, `${long} ${long}`, [[0, 201]]);
  assert.equal((await page.$$('.cm-selectionMatch')).length, 0, 'selections over 200 characters mark nothing');
});

test('a selection hook error is logged and editing goes on', async () => {
  const { page, logs } = s;
  await setDoc(page, '[1]');
  await page.evaluate(() => { window.__breakPathsOnce = true; });
  const from = logs.length;
  await select(page, [[2, 2]]);
  const errors = logs.slice(from).filter((l) => l.type === 'error');
  assert.equal(errors.length, 1);
  assert.match(errors[0].text, /^update listener: Error: broken hook/);
  await focusEditor(page);
  await page.keyboard.type('2');
  assert.equal(await page.$eval('.cm-content', (e) => e.textContent), '[12]');
});
