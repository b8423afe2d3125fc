// Page-side parts of the page benchmarks, shared by the Chromium and the WebKitGTK runs: the test
// documents, the JSON.parse peer, paste and keystroke timing to the drawn frame, and pan and zoom
// frame times. Page functions take one argument, so both drivers can run them as they are; they
// reach the page through `window.__wk` (tests/webkit/page_hooks.mjs).

// Runs in the page: defines `window.__bench`.
export function installBench() {
  if (window.__bench) return;
  const wk = window.__wk;
  const now = () => performance.now();
  const bench = {
    // An array of records, each with a nested array and object: three cards a record. `seed` makes
    // texts of the same size differ.
    makeDoc(records, seed = 0) {
      const parts = [];
      for (let i = 0; i < records; i++) {
        parts.push(`{"id":${i},"name":"record ${i + seed}","price":${(i * 1.37).toFixed(2)},"active":${i % 2 === 0},` +
          `"tags":["alpha","beta","gamma"],"owner":{"id":${i * 7},"email":"user${i}@example.com"}}`);
      }
      return `[${parts.join(',')}]`;
    },
    recordsFor: (bytes) => Math.max(1, Math.round((bytes / bench.makeDoc(100).length) * 100)),
    docs: {},
    /** Makes and keeps a document of about `bytes` (its UTF-16 length is returned). */
    make({ name, bytes, seed = 0 }) {
      bench.docs[name] = bench.makeDoc(bench.recordsFor(bytes), seed);
      return bench.docs[name].length;
    },
    drop({ name }) {
      delete bench.docs[name];
    },
    /**
     * JSON.parse of a kept document (or of the editor's text), best of `batches` batches. A batch
     * repeats the parse until it lasts 100 ms, since some engines' clocks tick in whole milliseconds.
     */
    parseMs({ name, batches = 7 }) {
      const text = name === 'editor' ? wk.doc() : bench.docs[name];
      let t = now();
      JSON.parse(text);
      const once = now() - t;
      const n = Math.max(1, Math.ceil(100 / Math.max(once, 0.25)));
      let best = Infinity;
      for (let b = 0; b < batches; b++) {
        t = now();
        for (let i = 0; i < n; i++) JSON.parse(text);
        best = Math.min(best, (now() - t) / n);
      }
      return best;
    },
    /**
     * Selects the whole text and pastes a kept document; resolves with the time from the paste
     * event to the end of the first frame drawn after the change.
     */
    async paste({ name }) {
      const g = wk.graph();
      const text = bench.docs[name];
      wk.select(0, wk.docLength());
      const before = g.summary().frames;
      const t0 = now();
      wk.paste(text);
      await wk.nextFrame();
      const ms = now() - t0;
      const s = g.summary();
      if (s.frames === before) throw new Error('no frame was drawn after the paste');
      return { ms, cards: s.cards, docLength: wk.docLength(), frameMs: s.lastFrameMs, wasmBytes: s.wasmBytes };
    },
    /** Puts the cursor inside the name of the middle record and brings it into view. */
    async placeCursor() {
      const doc = wk.doc();
      const at = doc.indexOf('"record ', doc.length >> 1) + '"record '.length;
      wk.select(at, at, true);
      wk.view().focus();
      await wk.nextFrame();
      await wk.nextFrame();
      return at;
    },
    /**
     * Arms the keystroke timer: the next keydown starts it, the first frame drawn once the text has
     * changed stops it. Installed once; the driver then presses a real key.
     */
    armKey() {
      if (!bench.keyListener) {
        bench.keyListener = (event) => {
          if (!bench.keyArmed) return;
          bench.keyArmed = false;
          const t0 = now();
          const length = wk.docLength();
          const wait = () => wk.nextFrame().then(() => {
            if (wk.docLength() === length) return wait();
            bench.keyResult = { ms: now() - t0, key: event.key, frameMs: wk.graph().summary().lastFrameMs };
            return undefined;
          });
          wait();
        };
        addEventListener('keydown', bench.keyListener, true);
      }
      bench.keyResult = null;
      bench.keyArmed = true;
    },
    keyResult: null,
    /** Builds a scene of about `cards` cards straight through the graph's rebuild. */
    async scene({ cards }) {
      const g = wk.graph();
      const info = console.info;
      console.info = () => {};
      try {
        g.redrawGraph(bench.makeDoc(Math.ceil(cards / 3)));
      } finally {
        console.info = info;
      }
      await wk.nextFrame();
      const s = g.summary();
      return { cards: s.cards, wasmBytes: s.wasmBytes };
    },
    /** 60 frames of one view movement; the time each took to draw. */
    async frames({ action }) {
      const g = wk.graph();
      const root = g.findCard('');
      const height = (root ? root.height : 1e6) * 0.3;
      const moves = {
        'pan down the middle': (i) => [80 - 480 * (i % 3), -height * 0.5 - i * 97, 1],
        'pan at the bottom': (i) => [80 - 480 * (i % 3), -height + 900 + i * 13, 1],
        'zoom 0.3 to 3': (i) => [80, -height * 0.5, 0.3 + (2.7 * i) / 59],
        'zoomed out at 0.3': (i) => [80 - (i % 10) * 40, -height * 0.3 * 0.9 - i * 200, 0.3],
      };
      const out = [];
      for (let i = 0; i < 60; i++) {
        g.setView(...moves[action](i));
        await wk.nextFrame();
        out.push(g.summary().lastFrameMs);
      }
      return out;
    },
  };
  window.__bench = bench;
}

export const VIEW_ACTIONS = ['pan down the middle', 'pan at the bottom', 'zoom 0.3 to 3', 'zoomed out at 0.3'];

const pad = (v, n) => String(v).padStart(n);
export const fmt = (n, width = 8) => pad(typeof n === 'number' && Number.isFinite(n) ? n.toFixed(1) : '-', width);

/**
 * Pan and zoom frame times over scenes of the given sizes; `run(fn, arg)` runs a page function.
 * Prints median, 95th percentile and maximum per movement; `afterScene` may add a line per scene.
 */
export async function printViewFrames(run, scenes, afterScene = async () => {}) {
  console.log('frame times while panning and zooming (ms spent drawing a frame; goal: median <= 8, p95 <= 16)');
  console.log('   cards  action              frames   median      p95      max');
  for (const cards of scenes) {
    const built = await run((a) => window.__bench.scene(a), { cards });
    for (const action of VIEW_ACTIONS) {
      const times = await run((a) => window.__bench.frames(a), { action });
      times.sort((a, b) => a - b);
      const at = (q) => times[Math.ceil(q * times.length) - 1]; // nearest rank
      console.log(`${pad(built.cards, 8)}  ${action.padEnd(18)}  ${pad(times.length, 6)} ${fmt(at(0.5))} ${fmt(at(0.95))} ${fmt(times.at(-1))}`);
    }
    await afterScene(built);
  }
}
