// Editing benchmark in WebKitGTK, the engine the program ships with: MiniBrowser driven by
// WebKitWebDriver under Xvfb, on the built page. For JSON documents of records it prints
//   paste -> first drawn frame (into the empty editor, and over an earlier small paste), and
//   typed character -> drawn frame (a real key press through WebDriver, timed in the page from its
//   keydown to the first frame drawn after the change),
// each against JSON.parse of the same text in the same engine; then frame times while panning and
// zooming. Prints its figures; asserts nothing.
//
//   scripts/build.sh   (or: cmake --build build/release --target page)
//   node bench/editing_webkit.bench.mjs [--quick] [--chromium] [--no-editing] [--no-frames] [--phases] [--memory]
//     [--sizes=1,10]
//
// --phases prints only where the time of one key press and one paste goes (at 1 and 10 MB), phase by
// phase, timed by a page script from outside the page's code (see installPhases in page_bench.mjs).
//
// --memory prints the web process's resident memory (WebKitGTK only): at start, after a 10 MB paste,
// once the cursor has moved to the middle and the page is still again (the editor's syntax parser
// catches up to there in idle time), after 5, 15, 30 and 50 key presses (each read 2 s after the last
// event, as the paste is), and up to a minute after the text is deleted; with the peak between readings.
//
// --chromium runs the same measurements in Debian's Chromium (playwright-core) for comparison;
// LUMATROVE_PAGE_DIST points at another built page. Without a GPU, MiniBrowser runs without GL
// compositing, as the program does (LUMATROVE_WEBKIT_GL_COMPOSITING=1 keeps it, to compare).
import { openLumatrove, prelude, GRAPH_HOOK } from '../tests/webkit/page_hooks.mjs';
import { gpuCompositing, sleep, waitFor } from '../tests/webkit/webdriver.mjs';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { installBench, installPhases, printViewFrames, fmt } from './page_bench.mjs';

const argv = process.argv.slice(2);
const quick = argv.includes('--quick');
const chromium = argv.includes('--chromium');
// --sizes=1,10 picks the document sizes (MB) of the editing rows.
const sizesArg = argv.find((a) => a.startsWith('--sizes='));
const SIZES = sizesArg ? sizesArg.slice('--sizes='.length).split(',').map((mb) => Number(mb) * 1e6)
  : quick ? [100e3, 1e6] : [1e6, 10e6, 50e6];
const SCENES = quick ? [100e3] : [1e6];
const KEYS = 5;
const PASTES = 3;
const SMALL = 2000;

/** The page in the chosen engine: run(fn, arg) runs a page function, key() presses a real key. */
async function openEngine() {
  const viewport = { width: 1280, height: 800 };
  if (!chromium) {
    const page = await openLumatrove(viewport);
    const { session } = page;
    return {
      name: `WebKitGTK ${page.session.capabilities?.browserVersion ?? ''} (MiniBrowser, ` +
        `${gpuCompositing() ? 'GL compositing' : 'no GPU: compositing off, as the program sets it'})`,
      run: (fn, arg) => session.executeLong(fn, arg),
      key: (k) => session.keys(k),
      async reload() {
        await page.reload();
        await session.execute(installBench);
      },
      close: () => page.close(),
      async ready() {
        await session.execute(installBench);
      },
    };
  }
  // No console listener: with a test driver reading the console, the engine's log lines dominate.
  const { launchBrowser, startServer } = await import('../tests/e2e/harness.mjs');
  const server = await startServer();
  const browser = await launchBrowser();
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const ready = async () => {
    await page.waitForFunction((hook) => window[hook] && document.querySelector('.cm-content'), GRAPH_HOOK,
      { timeout: 60000 });
    await page.evaluate(prelude, GRAPH_HOOK);
    await page.evaluate(installBench);
  };
  await page.goto(server.url);
  return {
    name: `Chromium ${browser.version()}`,
    run: (fn, arg) => page.evaluate(fn, arg),
    key: (k) => page.keyboard.press(k),
    async reload() {
      await page.reload();
      await ready();
    },
    async close() {
      await browser.close();
      await server.close();
    },
    ready,
  };
}

let engine = await openEngine();
await engine.ready();
let run = engine.run;
const best = (xs) => Math.min(...xs);
const median = (xs) => [...xs].sort((a, b) => a - b)[(xs.length - 1) >> 1];
const ratio = (a, b) => `${(a / b).toFixed(1)}x`.padStart(7);

async function pressKey() {
  await run(() => window.__bench.armKey());
  await engine.key('x');
  const result = await waitFor(() => run(() => window.__bench.keyResult), { timeoutMs: 300000, intervalMs: 20, what: 'the key to be drawn' });
  await sleep(300); // let the editor's own follow-up work (completion, matching) settle
  return result.ms;
}

console.log(`engine: ${engine.name}`);
const phasesOnly = argv.includes('--phases');

/** Median of each phase over the runs; runs are { total, phases: [[name, ms], ...] } from the page. */
function medianPhases(runs) {
  return {
    total: median(runs.map((r) => r.total)),
    phases: runs[0].phases.map(([name], i) => [name, median(runs.map((r) => r.phases[i][1]))]),
  };
}

async function printPhases() {
  const sizes = quick ? [100e3, 1e6] : [1e6, 10e6];
  const columns = [];
  for (const bytes of sizes) {
    await engine.reload();
    await run(installPhases);
    await run((a) => window.__bench.make(a), { name: 'big', bytes });
    await run((a) => window.__bench.make(a), { name: 'small', bytes: SMALL, seed: 7 });
    const parseBefore = await run((a) => window.__bench.parseMs(a), { name: 'big' });
    await run((a) => window.__bench.paste(a), { name: 'big' });
    const pastes = [];
    for (let i = 0; i < KEYS; i++) {
      await run((a) => window.__bench.paste(a), { name: 'small' });
      pastes.push(await run((a) => window.__bench.phases.paste(a), { name: 'big' }));
    }
    await run(() => window.__bench.placeCursor());
    await pressKey();
    const keys = [];
    for (let i = 0; i < KEYS; i++) {
      await run(() => window.__bench.phases.armKey());
      await engine.key('x');
      keys.push(await waitFor(() => run(() => window.__bench.phases.keyResult()),
        { timeoutMs: 300000, intervalMs: 20, what: 'the key to be drawn' }));
      await sleep(300);
    }
    const frame = await run(() => window.__bench.phases.frameInterval());
    const parseDoc = await run((a) => window.__bench.parseMs(a), { name: 'editor' });
    const parse = Math.min(parseBefore, await run((a) => window.__bench.parseMs(a), { name: 'big' }));
    await run((a) => window.__bench.drop(a), { name: 'big' });
    const mb = `${(bytes / 1e6).toFixed(bytes < 1e6 ? 1 : 0)} MB`;
    columns.push({ head: `${mb} key`, parse: parseDoc, frame, ...medianPhases(keys) });
    columns.push({ head: `${mb} paste`, parse, frame, ...medianPhases(pastes) });
  }
  console.log(`\nwhere a change's time goes (ms, medians of ${KEYS}; "x" is the share of JSON.parse of the same text)`);
  console.log('key: a real key press inside a string, keydown to the end of the first frame drawn after the change;');
  console.log('paste: a paste over a small document, paste event to the end of the first frame drawn after it.');
  console.log('editor update: the editor\'s own work (input, transaction, view, listeners) less the phases below it');
  console.log('calls; staging: the engine widening the crossed text and running the language tests; frame wait:');
  console.log('from the end of the synchronous part to the frame\'s drawing (the editor\'s measuring, style and');
  console.log('layout, garbage collection, waiting for the frame); medians are per phase, so they need not add up.');
  const cell = (ms, parse) => `${fmt(ms, 7)} ${`${(ms / parse).toFixed(1)}x`.padStart(6)}`;
  console.log(`${''.padEnd(26)}${columns.map((c) => c.head.padStart(15)).join('')}`);
  columns[0].phases.forEach(([name], i) => {
    console.log(`${name.padEnd(26)}${columns.map((c) => cell(c.phases[i][1], c.parse)).join('')}`);
  });
  console.log(`${'total'.padEnd(26)}${columns.map((c) => cell(c.total, c.parse)).join('')}`);
  console.log(`${'JSON.parse'.padEnd(26)}${columns.map((c) => fmt(c.parse, 7).padEnd(15)).join('')}`);
  console.log(`${'frame interval'.padEnd(26)}${columns.map((c) => fmt(c.frame, 7).padEnd(15)).join('')}`);
  console.log(`${'goal ratio (total-frame)'.padEnd(26)}${columns.map((c) => `${((c.total - c.frame) / c.parse).toFixed(1)}x`.padStart(14) + ' ').join('')}`);
  console.log('goal ratios leave one frame interval out: key <= 4x, paste <= 12x at 1 and 10 MB.');
}

/** Pids of this process's descendants (the driver's MiniBrowser and its web process among them). */
function descendants(pid) {
  let kids;
  try {
    kids = execFileSync('ps', ['-o', 'pid=', '--ppid', String(pid)], { encoding: 'utf8' }).split(/\s+/).filter(Boolean);
  } catch {
    return []; // ps fails when there are none
  }
  return kids.flatMap((k) => [Number(k), ...descendants(k)]);
}

/** Pids of the web processes this run started. */
function webProcessPids() {
  return descendants(process.pid).filter((pid) => {
    try {
      return /^Name:\s*WebKitWebProces/m.test(readFileSync(`/proc/${pid}/status`, 'utf8'));
    } catch {
      return false; // gone meanwhile
    }
  });
}

/** Resident memory (MB) of the given web processes (the largest, should there be more). */
function webProcessRss(pids = webProcessPids()) {
  let largest = NaN;
  for (const pid of pids) {
    try {
      const mb = Number(/^VmRSS:\s*(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1]) / 1024;
      if (!(mb <= largest)) largest = mb;
    } catch {
      // gone meanwhile
    }
  }
  return largest;
}

/** Processor time (ms) the given processes have used so far. */
function cpuMs(pids) {
  let ticks = 0;
  for (const pid of pids) {
    try {
      // Fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // gone meanwhile
    }
  }
  return ticks * 10; // clock ticks of 10 ms
}

/** Waits until the processes have used under 5 % of a core for a whole second (at most `limitMs`); returns how long that took. */
async function stillAgain(pids, limitMs = 60000) {
  const t0 = Date.now();
  let last = cpuMs(pids);
  while (Date.now() - t0 < limitMs) {
    await sleep(1000);
    const now = cpuMs(pids);
    if (now - last < 50) break;
    last = now;
  }
  return Date.now() - t0;
}

async function printMemory() {
  const bytes = quick ? 1e6 : 10e6;
  const rows = [];
  await engine.reload();
  const pids = webProcessPids();
  // The highest reading since the last row, sampled five times a second.
  let peak = NaN;
  const sampler = setInterval(() => {
    const mb = webProcessRss(pids);
    if (!(mb <= peak)) peak = mb;
  }, 200);
  const note = async (what) => {
    const mb = webProcessRss(pids);
    rows.push([what, mb, await run(() => window.__wk.graph().summary().wasmBytes / 1e6), Math.max(peak, mb)]);
    peak = NaN;
  };
  await sleep(2000);
  await note('start');
  await run((a) => window.__bench.make(a), { name: 'big', bytes });
  await run((a) => window.__bench.paste(a), { name: 'big' });
  await run((a) => window.__bench.drop(a), { name: 'big' });
  await sleep(2000);
  await note(`after a ${bytes / 1e6} MB paste`);
  await run(() => window.__bench.placeCursor());
  // The jump to the middle makes the editor's syntax parser work through the text up to there, in
  // idle time, for seconds; typing starts once the page is still, so the rows below show typing.
  const stillMs = await stillAgain(pids);
  await note(`cursor in the middle (${(stillMs / 1000).toFixed(0)} s)`);
  for (let i = 1; i <= 50; i++) {
    await pressKey();
    // Read as the paste's is, once the page has been still for 2 s: right after a key, the reading
    // swings by a third with whether a collection has run yet.
    if ([5, 15, 30, 50].includes(i)) {
      await sleep(2000);
      await note(`after ${i} keys`);
    }
  }
  await run(() => window.__wk.setDoc(''));
  await run(() => window.__wk.nextFrame());
  await note('text deleted');
  for (const s of [10, 30, 60]) {
    await sleep((s - (s === 10 ? 0 : s === 30 ? 10 : 30)) * 1000);
    await note(`${s} s later`);
  }
  clearInterval(sampler);
  console.log(`\nweb process resident memory (MB), ${bytes / 1e6} MB document; the engine's WebAssembly memory within it;`);
  console.log('peak: the highest reading since the row before (sampled every 200 ms)');
  console.log(`${''.padEnd(30)}     RSS    wasm    peak`);
  for (const [what, mb, wasm, top] of rows) console.log(`${what.padEnd(30)}${fmt(mb)}${fmt(wasm)}${fmt(top)}`);
}

if (argv.includes('--memory')) {
  await printMemory();
  await engine.close();
  process.exit(0);
}

if (phasesOnly) {
  await printPhases();
  await engine.close();
  process.exit(0);
}

if (!argv.includes('--no-editing')) {
  console.log('\nediting to the drawn frame (ms), against JSON.parse of the same text in the same engine (best of 7 batches)');
  console.log('goals: key <= 4x at 1 and 10 MB, <= 5x at 50 MB; paste (over a small one) <= 12x at 1 and 10 MB, <= 15x at 50 MB');
  console.log('"first paste" goes into the empty editor of a fresh page; "paste" replaces an earlier small paste (best of');
  console.log(`${PASTES}); keys are real key presses inside a string of the middle record (best and median of ${KEYS}); "parse" is`);
  console.log('JSON.parse of the pasted text, "parse*" of the editor\'s (formatted) text, which the keys are compared to.');
  console.log('    size    cards    parse  first paste         paste          parse*     key best       key median   wasm MB  wasm/UTF-16');
  for (const bytes of SIZES) {
    await engine.reload();
    const length = await run((a) => window.__bench.make(a), { name: 'big', bytes });
    await run((a) => window.__bench.make(a), { name: 'small', bytes: SMALL, seed: 7 });
    // The peer is timed before and after the editing, and the faster taken: a busy machine slows
    // both sides, and the best figure is the one least disturbed.
    const parseBefore = await run((a) => window.__bench.parseMs(a), { name: 'big' });
    const first = await run((a) => window.__bench.paste(a), { name: 'big' });
    const pastes = [];
    for (let i = 0; i < PASTES; i++) {
      await run((a) => window.__bench.paste(a), { name: 'small' });
      pastes.push((await run((a) => window.__bench.paste(a), { name: 'big' })).ms);
    }
    // The editor holds the big text again, ready for the keys.
    await run(() => window.__bench.placeCursor());
    await pressKey(); // the first key after the paste also scrolls and measures the editor
    const keys = [];
    for (let i = 0; i < KEYS; i++) keys.push(await pressKey());
    const parseDoc = await run((a) => window.__bench.parseMs(a), { name: 'editor' });
    const parse = Math.min(parseBefore, await run((a) => window.__bench.parseMs(a), { name: 'big' }));
    await run((a) => window.__bench.drop(a), { name: 'big' });
    const summary = await run(() => ({ ...window.__wk.graph().summary(), docLength: window.__wk.docLength() }));
    const paste = best(pastes);
    console.log(`${(length / 1e6).toFixed(2).padStart(7)}MB ${String(summary.cards).padStart(8)} ${fmt(parse)}  ${fmt(first.ms)}${ratio(first.ms, parse)}` +
      ` ${fmt(paste)}${ratio(paste, parse)}  ${fmt(parseDoc)}  ${fmt(best(keys))}${ratio(best(keys), parseDoc)}` +
      `  ${fmt(median(keys))}${ratio(median(keys), parseDoc)}  ${fmt(summary.wasmBytes / 1e6)}  ${(summary.wasmBytes / (2 * summary.docLength)).toFixed(1).padStart(6)}x`);
  }
  console.log('wasm/UTF-16: the engine\'s memory after drawing, against the editor text\'s UTF-16 size (2 bytes a unit).');
}

if (!argv.includes('--no-frames')) {
  console.log('');
  // A fresh browser: after the 50 MB document, MiniBrowser's reloaded page was seen to stop
  // answering for minutes during the frame series.
  await engine.close();
  engine = await openEngine();
  await engine.ready();
  run = engine.run;
  await printViewFrames(run, SCENES);
}

await engine.close();
