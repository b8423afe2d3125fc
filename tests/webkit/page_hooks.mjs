// The built page in MiniBrowser, and every place where the WebKitGTK tests and benchmark reach into
// it: the graph's test hook, the editor's view, a synthetic paste. When the page's hooks change,
// this is the one file to adapt.
import { startServer } from '../e2e/page_server.mjs';
import { startWebKit } from './webdriver.mjs';

/** Name of the graph canvas's test hook on window (see src/page/canvas/graph_test_hook.ts). */
export const GRAPH_HOOK = '__lumatroveGraph';

// Runs in the page after each load: `window.__wk` gives the tests one way in, and collects errors
// (console.error, uncaught errors and rejections) from then on. Engine-neutral, so the Chromium
// benchmark installs it too.
export function prelude(graphHook) {
  if (window.__wk) return;
  const errors = [];
  addEventListener('error', (e) => errors.push(`uncaught: ${e.message}`));
  addEventListener('unhandledrejection', (e) => errors.push(`unhandled: ${e.reason}`));
  const consoleError = console.error;
  console.error = function (...args) {
    errors.push(args.map(String).join(' '));
    return consoleError.apply(this, args);
  };
  const wk = {
    errors,
    graph: () => window[graphHook],
    // The EditorView, through the DOM node the editor library keeps on its content element.
    view: () => document.querySelector('.cm-content').cmTile.root.view,
    doc: () => wk.view().state.doc.toString(),
    docLength: () => wk.view().state.doc.length,
    /** Replaces the document and sets one cursor or selection, as one script change. */
    setDoc(doc, anchor = 0, head = anchor) {
      const v = wk.view();
      v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: doc } });
      wk.select(anchor, head);
    },
    select(anchor, head = anchor, scrollIntoView = false) {
      const v = wk.view();
      v.dispatch({ selection: { anchor, head }, scrollIntoView });
    },
    /** Fires a paste at the editor with `text` as the clipboard's plain text. */
    paste(text) {
      const data = new DataTransfer();
      data.setData('text/plain', text);
      const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
      document.querySelector('.cm-content').dispatchEvent(event);
    },
    /** Cards as [path, [[name, value, kind], ...]] in scene order. */
    cards: () => wk.graph().nodes().filter((n) => 'path' in n).map((n) => [n.path, n.rows]),
    /** Path of the card the graph view has centred (as focusCard places it), or null. */
    centredCard() {
      const g = wk.graph();
      const area = document.getElementById('graph');
      const W = area.clientWidth;
      const H = area.clientHeight;
      const v = g.getView();
      for (const n of g.nodes()) {
        if (!('path' in n)) continue;
        const c = g.findCard(n.path);
        const w = c.width * v.scale;
        const h = c.height * v.scale;
        const left = v.x + c.x * v.scale;
        const top = v.y + c.y * v.scale;
        if (Math.abs(left - Math.max((W - w) / 2, 0)) < 0.5 && Math.abs(top - Math.max((H - h) / 2, 0)) < 0.5) return n.path;
      }
      return null;
    },
    /** Resolves once the graph has drawn its next frame. */
    nextFrame: () => wk.graph().nextFrame(),
    /** Viewport point at the middle of the `index`th occurrence of `text` in the editor's lines. */
    textPoint(text, index = 0) {
      let seen = 0;
      for (const line of document.querySelectorAll('.cm-line')) {
        const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
        for (let n = walker.nextNode(); n; n = walker.nextNode()) {
          for (let i = n.textContent.indexOf(text); i >= 0; i = n.textContent.indexOf(text, i + 1)) {
            if (seen++ < index) continue;
            const range = document.createRange();
            range.setStart(n, i);
            range.setEnd(n, i + text.length);
            const r = range.getBoundingClientRect();
            return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
          }
        }
      }
      return null;
    },
  };
  window.__wk = wk;
}

async function ready(session) {
  await session.waitFor((hook) => Boolean(window[hook] && document.querySelector('.cm-content')), [GRAPH_HOOK],
    { timeoutMs: 60000, what: 'the page to start' });
  await session.execute(prelude, GRAPH_HOOK);
}

/**
 * Serves the built page, starts MiniBrowser on it and waits until the view is built.
 * `session.execute` runs page functions; inside them `window.__wk` is the way into the page.
 */
export async function openLumatrove({ width = 1100, height = 800 } = {}) {
  const server = await startServer();
  let browser;
  try {
    browser = await startWebKit({ width, height });
    const { session } = browser;
    await session.navigate(server.url);
    await ready(session);
    return {
      session,
      url: server.url,
      /** Reloads the page and waits until it is ready again. */
      async reload() {
        await session.refresh();
        await ready(session);
      },
      /** Errors the page reported since it was (re)loaded. */
      errors: () => session.execute(() => window.__wk.errors.slice()),
      async close() {
        await browser.close();
        await server.close();
      },
    };
  } catch (error) {
    await browser?.close();
    await server.close();
    throw error;
  }
}
