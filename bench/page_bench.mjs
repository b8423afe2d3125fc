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

// Runs in the page after installBench: `window.__bench.phases` times the phases of one change from
// outside the page's code, by wrapping the built-ins the page calls at each phase's edges (the
// editor's Text.toString, String.isWellFormed, TextEncoder.encodeInto, Object.keys of the language
// switch, Map.clear of the scene's texts, the engine memory's buffer getter, TextDecoder.decode and
// the console for the log lines, requestAnimationFrame). Events are recorded only while a change is
// being timed. The engine call that reads and lays out the text is one call, so reading and layout
// are one phase here.
export function installPhases() {
  const bench = window.__bench;
  if (bench.phases) return;
  const wk = window.__wk;
  const now = () => performance.now();
  let rec = null; // the events of the change being timed: [name, time]
  const mark = (name) => {
    if (rec) rec.push([name, now()]);
  };
  const wrap = (owner, key, name) => {
    const original = owner[key];
    if (typeof original !== 'function') return;
    owner[key] = function (...args) {
      if (!rec) return original.apply(this, args);
      mark(`${name}+`);
      try {
        return original.apply(this, args);
      } finally {
        mark(`${name}-`);
      }
    };
  };
  let textProto = Object.getPrototypeOf(wk.view().state.doc);
  while (textProto && !Object.prototype.hasOwnProperty.call(textProto, 'toString')) textProto = Object.getPrototypeOf(textProto);
  if (textProto) wrap(textProto, 'toString', 'docString');
  wrap(String.prototype, 'isWellFormed', 'wellFormed');
  wrap(TextEncoder.prototype, 'encodeInto', 'encode');
  wrap(TextDecoder.prototype, 'decode', 'logDecode');
  for (const level of ['info', 'warn', 'error']) {
    const original = console[level];
    console[level] = function (...args) {
      // The cursor's path line is told apart from the engine's lines.
      const name = rec && String(args[0]).startsWith('paths = ') ? 'cursorLog' : 'log';
      mark(`${name}+`);
      try {
        return original.apply(this, args);
      } finally {
        mark(`${name}-`);
      }
    };
  }
  // The language switch looks up its current language right after the staging.
  const keys = Object.keys;
  Object.keys = function (o) {
    if (rec && !rec.framing) mark('keys');
    return keys(o);
  };
  // The editor's change starts with its dispatch (a paste's formatting comes before).
  const view = wk.view();
  const dispatch = view.dispatch;
  view.dispatch = function (...args) {
    if (rec && !rec.framing) mark('dispatch');
    return dispatch.apply(this, args);
  };
  const clear = Map.prototype.clear;
  Map.prototype.clear = function () {
    if (rec) mark('clear');
    return clear.call(this);
  };
  const buffer = Object.getOwnPropertyDescriptor(WebAssembly.Memory.prototype, 'buffer');
  Object.defineProperty(WebAssembly.Memory.prototype, 'buffer', {
    ...buffer,
    get() {
      if (rec && !rec.framing) mark('buffer');
      return buffer.get.call(this);
    },
  });
  // The scene's views end with its two Float64Array connector ends.
  window.Float64Array = new Proxy(Float64Array, {
    construct(target, args, newTarget) {
      if (rec && !rec.framing && args.length === 3) mark('f64');
      return Reflect.construct(target, args, newTarget);
    },
  });
  const raf = window.requestAnimationFrame;
  window.requestAnimationFrame = function (callback) {
    if (!rec) return raf.call(window, callback);
    const r = rec;
    return raf.call(window, (t) => {
      if (rec === r && !r.framing) {
        r.framing = true;
        mark('frame');
      }
      callback(t);
    });
  };

  const sum = (events, name) => {
    let total = 0;
    let open = null;
    let depth = 0;
    for (const [n, t] of events) {
      if (n === `${name}+`) {
        if (depth++ === 0) open = t;
      } else if (n === `${name}-` && depth > 0 && --depth === 0) {
        total += t - open;
      }
    }
    return total;
  };
  const first = (events, name, after = -Infinity) => events.find(([n, t]) => n === name && t >= after)?.[1];
  const last = (events, name, before = Infinity) => {
    let found;
    for (const [n, t] of events) if (n === name && t <= before) found = t;
    return found;
  };
  const PHASES = ['paste formatting', 'editor update', 'document string', 'crossing (encode)', 'staging + language tests',
    'reading + layout', 'log lines: decoding', 'log lines: console', 'scene views', 'cursor path + focus', 'frame wait', 'frame drawing', 'rest'];

  /**
   * Splits the recorded events of one change, from t0 to the end of its first drawn frame (end),
   * which took frameMs to draw. Phases that were not seen are 0.
   */
  function split(events, t0, end, frameMs) {
    const at = (t, fallback) => (t === undefined ? fallback : t);
    const drawStart = end - frameMs;
    // Only what ran before the frame that showed the change counts as its synchronous part.
    const sync = events.filter(([n, t]) => t < drawStart && n !== 'frame');
    // A paste is pretty-printed by the engine before the editor's change is dispatched. (A typed
    // key's transaction is made before its dispatch, so there it marks nothing.)
    const dispatchIndex = events.paste ? sync.findIndex(([n]) => n === 'dispatch') : -1;
    const dispatchAt = dispatchIndex >= 0 ? sync[dispatchIndex][1] : t0;
    const format = dispatchAt - t0;
    // Events in order, not by time: the clock ticks in whole milliseconds in some engines.
    const change = dispatchIndex >= 0 ? sync.slice(dispatchIndex + 1) : sync;
    const docString = sum(change, 'docString');
    // The crossing: from its first check of the text (or its first look at the engine's memory) to
    // its last encoding, or else to the language switch's next step.
    const crossStart = Math.min(at(first(change, 'wellFormed+'), Infinity), at(first(change, 'buffer'), Infinity));
    const encodeEnd = last(change, 'encode-');
    const staged = Number.isFinite(crossStart) ? first(change, 'keys', crossStart) : undefined;
    const crossEnd = at(encodeEnd, staged);
    const within = change.filter(([, t]) => t >= crossStart && t <= at(crossEnd, -Infinity));
    const encode = Number.isFinite(crossStart) && crossEnd !== undefined ? crossEnd - crossStart - sum(within, 'docString') : 0;
    // Staging: the engine widening UTF-8 (when the text crossed as UTF-8) and the language tests.
    const stage = encodeEnd !== undefined && staged !== undefined ? staged - encodeEnd : 0;
    // The engine's build: from the scene's texts being dropped to its first look at its memory after.
    // By order, not time: on a whole-millisecond clock a small crossing's own look at the memory can
    // share the language switch's millisecond.
    const stagedIndex = staged === undefined ? -1 : change.findIndex(([n, t]) => n === 'keys' && t >= crossStart);
    const buildEnd = stagedIndex >= 0
      ? change.slice(stagedIndex + 1).find(([n]) => n === 'buffer')?.[1]
      : first(change, 'buffer', at(crossEnd, dispatchAt));
    const buildStart = last(change.filter(([n]) => n === 'clear'), 'clear', at(buildEnd, Infinity));
    const build = buildStart !== undefined && buildEnd !== undefined ? buildEnd - buildStart : 0;
    const afterBuild = sync.filter(([, t]) => t >= at(buildStart, t0));
    const logDecode = sum(afterBuild, 'logDecode');
    const log = sum(afterBuild, 'log') + sum(sync, 'cursorLog');
    const beforeCursor = at(first(sync, 'cursorLog+'), Infinity);
    const buildLogEnd = at(last(sync, 'log-', beforeCursor), at(last(sync, 'logDecode-', beforeCursor), buildEnd));
    // The page's views of the scene arrays: from its first look at the memory after the log lines to
    // the last array view made.
    const viewsStart = first(sync, 'buffer', at(buildLogEnd, Infinity));
    const viewsEnd = last(sync, 'f64', at(first(sync, 'cursorLog+', at(viewsStart, Infinity)), Infinity));
    const views = viewsStart !== undefined && viewsEnd !== undefined && viewsEnd >= viewsStart ? viewsEnd - viewsStart : 0;
    const lastSync = sync.length ? sync[sync.length - 1][1] : t0;
    const cursor = viewsEnd !== undefined ? lastSync - viewsEnd - sum(sync, 'cursorLog') : 0;
    const phases = {
      'paste formatting': format,
      'editor update': at(buildStart, lastSync) - t0 - format - docString - encode - stage,
      'document string': docString,
      'crossing (encode)': encode,
      'staging + language tests': stage,
      'reading + layout': build,
      'log lines: decoding': logDecode,
      'log lines: console': log,
      'scene views': views,
      'cursor path + focus': Math.max(0, cursor),
      'frame wait': drawStart - lastSync,
      'frame drawing': frameMs,
    };
    const total = end - t0;
    phases.rest = total - Object.values(phases).reduce((a, b) => a + b, 0);
    return { total, phases: PHASES.map((name) => [name, phases[name]]) };
  }

  bench.phases = {
    /** The frame interval the ratios leave out: median gap between frames drawn back to back. */
    async frameInterval() {
      const times = [];
      for (let i = 0; i < 21; i++) {
        await wk.nextFrame();
        times.push(now());
      }
      const gaps = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
      return gaps[gaps.length >> 1];
    },
    /** Arms the timing of the next key press (see keyResult). */
    armKey() {
      if (!bench.phaseKeyListener) {
        bench.phaseKeyListener = () => {
          if (!bench.phaseKeyArmed) return;
          bench.phaseKeyArmed = false;
          const t0 = now();
          const length = wk.docLength();
          rec = [];
          const r = rec;
          const wait = () => wk.nextFrame().then(() => {
            if (wk.docLength() === length) {
              r.framing = false;
              return wait();
            }
            rec = null;
            bench.phaseKeyResult = split(r, t0, now(), wk.graph().summary().lastFrameMs);
            return undefined;
          });
          wait();
        };
        addEventListener('keydown', bench.phaseKeyListener, true);
      }
      bench.phaseKeyResult = null;
      bench.phaseKeyArmed = true;
    },
    keyResult: () => bench.phaseKeyResult,
    /** Pastes a kept document over the whole text and splits the time to its first drawn frame. */
    async paste({ name }) {
      const text = bench.docs[name];
      wk.select(0, wk.docLength());
      rec = [];
      rec.paste = true;
      const r = rec;
      const t0 = now();
      wk.paste(text);
      await wk.nextFrame();
      const end = now();
      rec = null;
      return split(r, t0, end, wk.graph().summary().lastFrameMs);
    },
  };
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
