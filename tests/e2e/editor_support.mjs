// Helpers for the editor's browser tests. The editor's view is reached through the DOM node the
// editor library keeps on its content element (what EditorView.findFromDOM reads), so the tests can
// read the state and place selections without a hook in the page.
import { openPage } from './harness.mjs';

export async function openEditor(options = {}) {
  const session = await openPage(options);
  await session.page.waitForSelector('.cm-content');
  return session;
}

// Runs inside the page: the EditorView of the (only) source editor.
const VIEW = `(() => { const c = document.querySelector('.cm-content'); return c.cmTile.root.view; })()`;

/** Document text, selection ranges ([anchor, head]) and the main index. */
export async function editorState(page) {
  return page.evaluate(`(() => {
    const v = ${VIEW};
    return {
      doc: v.state.doc.toString(),
      lines: v.state.doc.lines,
      ranges: v.state.selection.ranges.map((r) => [r.anchor, r.head]),
      main: v.state.selection.mainIndex,
      scrollTop: v.scrollDOM.scrollTop,
      focused: v.hasFocus,
    };
  })()`);
}

/** Replaces the document and sets the selection in one transaction (ranges as [anchor, head]). */
export async function setDoc(page, doc, ranges = [[0, 0]], main = 0) {
  await page.evaluate(
    ([code, doc, ranges, main]) => {
      const v = eval(code);
      v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: doc } });
      const sel = v.state.selection.constructor;
      v.dispatch({ selection: sel.create(ranges.map(([a, h]) => sel.range(a, h)), main) });
    },
    [VIEW, doc, ranges, main],
  );
}

/** Sets the selection only (an explicit selection change, like a click). */
export async function select(page, ranges, main = 0) {
  await page.evaluate(
    ([code, ranges, main]) => {
      const v = eval(code);
      const sel = v.state.selection.constructor;
      v.dispatch({ selection: sel.create(ranges.map(([a, h]) => sel.range(a, h)), main) });
    },
    [VIEW, ranges, main],
  );
}

/**
 * Fires a paste at the editor with `text` as the clipboard's plain text; a null
 * text gives a clipboard holding only a file.
 */
export async function paste(page, text) {
  return page.evaluate((text) => {
    const dt = new DataTransfer();
    if (text === null) dt.items.add(new File([new Uint8Array([137, 80, 78, 71])], 'a.png', { type: 'image/png' }));
    else dt.setData('text/plain', text);
    const event = new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true });
    document.querySelector('.cm-content').dispatchEvent(event);
  }, text);
}

export async function focusEditor(page) {
  await page.evaluate(`${VIEW}.focus()`);
  await page.waitForSelector('.cm-editor.cm-focused');
}

/** The computed colour of the first token span whose text is exactly `text`. */
export async function tokenColour(page, text) {
  return page.evaluate((text) => {
    const spans = [...document.querySelectorAll('.cm-line span')];
    const span = spans.find((s) => s.textContent === text);
    const el = span ?? [...document.querySelectorAll('.cm-line')].find((l) => l.textContent.includes(text));
    return el ? getComputedStyle(el).color : null;
  }, text);
}

/** "paths = …" lines logged since `from`. */
export function pathLogs(logs, from = 0) {
  return logs.slice(from).filter((l) => l.text.startsWith('paths = ')).map((l) => l.text.slice('paths = '.length));
}

export function hex(rgb) {
  const m = /rgba?\((\d+), (\d+), (\d+)(?:, ([\d.]+))?\)/.exec(rgb ?? '');
  if (!m) return rgb;
  const h = (n) => Number(n).toString(16).padStart(2, '0');
  const alpha = m[4] === undefined ? '' : h(Math.round(Number(m[4]) * 255));
  return `#${h(m[1])}${h(m[2])}${h(m[3])}${alpha}`;
}

/** The graph's view transform (through the graph's test hook). */
export async function graphView(page) {
  return page.evaluate(() => window.__lumatroveGraph.getView());
}

export async function setGraphView(page, x, y, scale) {
  await page.evaluate(([x, y, scale]) => window.__lumatroveGraph.setView(x, y, scale), [x, y, scale]);
}

/** Path of the card the graph view has centred (as focusCard places it), or null. */
export async function centredCard(page) {
  return page.evaluate(() => {
    const g = window.__lumatroveGraph;
    const area = document.getElementById('graph');
    const W = area.clientWidth, H = area.clientHeight;
    const v = g.getView();
    const paths = g.nodes(Infinity).filter((n) => 'path' in n).map((n) => n.path);
    for (const path of paths) {
      const c = g.findCard(path);
      const w = c.width * v.scale, h = c.height * v.scale;
      const left = v.x + c.x * v.scale, top = v.y + c.y * v.scale;
      if (Math.abs(left - Math.max((W - w) / 2, 0)) < 0.5 && Math.abs(top - Math.max((H - h) / 2, 0)) < 0.5) return path;
    }
    return null;
  });
}

/** The graph's cards as [path, [[name, value], ...]] in scene order. */
export async function graphCards(page) {
  return page.evaluate(() => window.__lumatroveGraph.nodes().filter((n) => 'path' in n)
    .map((n) => [n.path, n.rows.map((r) => [r[0], r[1]])]));
}
