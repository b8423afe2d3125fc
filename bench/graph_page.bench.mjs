// Page benchmark of the graph in Chromium: a text change to the first drawn frame against the
// browser's JSON.parse of the same text, frame times while panning and zooming over large scenes,
// and the page's memory (the engine's memory after drawing the largest document, as a multiple of
// its UTF-16 size). Prints its figures; asserts nothing. The same pan and zoom figures in WebKitGTK
// come from bench/editing_webkit.bench.mjs.
//
//   cmake --build <build> --target page
//   LUMATROVE_PAGE_DIST=<build>/page node bench/graph_page.bench.mjs [--quick]
//
// The documents are made inside the page (an array of records, each with a nested array and
// object, so three cards a record), so no large text crosses the test protocol. Engine log lines
// go to console.info; with a test driver attached the console call itself is costly, so the
// rebuild is timed twice: once with the console as it is, once with console.info silenced.
import { launchBrowser, startServer } from '../tests/e2e/harness.mjs';
import { prelude, GRAPH_HOOK } from '../tests/webkit/page_hooks.mjs';
import { installBench, printViewFrames } from './page_bench.mjs';

const quick = process.argv.includes('--quick');
const SIZES = quick ? [100e3, 1e6] : [100e3, 1e6, 10e6, 50e6];
const FRAME_SCENES = quick ? [100e3] : [100e3, 1e6];

const server = await startServer();
const browser = await launchBrowser();
const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
const page = await context.newPage();
await page.goto(server.url);
await page.waitForFunction(() => window.__lumatroveGraph, null, { timeout: 30000 });
const cdp = await context.newCDPSession(page);
await cdp.send('Performance.enable');

await page.evaluate(() => {
  window.__benchMakeDoc = (records) => {
    const parts = [];
    for (let i = 0; i < records; i++) {
      parts.push(`{"id":${i},"name":"record ${i}","price":${(i * 1.37).toFixed(2)},"active":${i % 2 === 0},` +
        `"tags":["alpha","beta","gamma"],"owner":{"id":${i * 7},"email":"user${i}@example.com"}}`);
    }
    return `[${parts.join(',')}]`;
  };
  window.__benchRecordsFor = (bytes) => Math.max(1, Math.round(bytes / window.__benchMakeDoc(100).length * 100));
  window.__benchRedraw = async (text, silent) => {
    const g = window.__lumatroveGraph;
    const info = console.info;
    if (silent) console.info = () => {};
    const t0 = performance.now();
    g.redrawGraph(text);
    const t1 = performance.now();
    const draw = g.drawNow();
    const t2 = performance.now();
    console.info = info;
    await g.nextFrame();
    return { call: t1 - t0, frame: t2 - t0, draw };
  };
});

async function memory() {
  const { metrics } = await cdp.send('Performance.getMetrics');
  const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
  const wasm = await page.evaluate(() => window.__lumatroveGraph.summary().wasmBytes);
  return { js: m.JSHeapUsedSize / 1e6, wasm: wasm / 1e6 };
}

const fmt = (n) => (typeof n === 'number' ? n.toFixed(1) : '-').padStart(8);
console.log('redrawGraph to its first drawn frame vs JSON.parse (ms; median of runs). "call" is redrawGraph');
console.log('alone, "frame" adds the drawing of the first frame; "silent" is the same with console.info a no-op.');
console.log('    size   cards   JSON.parse   redraw(call) redraw(frame)  silent(frame)  ratio  JS MB  wasm MB  wasm/UTF-16');
let largest = null;
for (const bytes of SIZES) {
  const runs = bytes >= 10e6 ? 3 : 7;
  const r = await page.evaluate(async ([bytes, runs]) => {
    const text = window.__benchMakeDoc(window.__benchRecordsFor(bytes));
    const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];
    const parse = [];
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      JSON.parse(text);
      parse.push(performance.now() - t0);
    }
    const call = [];
    const frame = [];
    const silent = [];
    const draw = [];
    // One run first, so that the engine's code has been compiled by the optimizing tier.
    await window.__benchRedraw(text, true);
    for (let i = 0; i < runs; i++) {
      const b = await window.__benchRedraw(text, true);
      silent.push(b.frame);
      draw.push(b.draw);
    }
    for (let i = 0; i < Math.max(1, runs >> 1); i++) {
      const a = await window.__benchRedraw(text, false);
      call.push(a.call);
      frame.push(a.frame);
    }
    return {
      length: text.length, cards: window.__lumatroveGraph.summary().cards,
      parse: median(parse), call: median(call), frame: median(frame), silent: median(silent), draw: median(draw),
    };
  }, [bytes, runs]);
  const mem = await memory();
  // The engine's memory against the text's UTF-16 size (two bytes a code unit).
  const perUtf16 = (mem.wasm * 1e6) / (2 * r.length);
  largest = { length: r.length, wasm: mem.wasm, perUtf16 };
  console.log(`${(r.length / 1e6).toFixed(2).padStart(7)}MB ${String(r.cards).padStart(7)} ${fmt(r.parse)}     ${fmt(r.call)}      ${fmt(r.frame)}       ${fmt(r.silent)}   ${(r.silent / r.parse).toFixed(2).padStart(5)} ${fmt(mem.js)} ${fmt(mem.wasm)}  ${perUtf16.toFixed(1).padStart(8)}x   (first frame drawn in ${r.draw.toFixed(1)} ms)`);
}
console.log(`engine memory after drawing the ${(largest.length / 1e6).toFixed(0)} MB document: ${largest.wasm.toFixed(0)} MB, ` +
  `${largest.perUtf16.toFixed(1)}x its UTF-16 size (goal <= 4x), ${(2 * largest.perUtf16).toFixed(1)}x its length in code units`);

console.log('');
await page.evaluate(prelude, GRAPH_HOOK);
await page.evaluate(installBench);
await printViewFrames((fn, arg) => page.evaluate(fn, arg), FRAME_SCENES, async () => {
  const mem = await memory();
  console.log(`          page memory: JS heap ${mem.js.toFixed(0)} MB, engine memory ${mem.wasm.toFixed(0)} MB`);
});

await browser.close();
await server.close();
