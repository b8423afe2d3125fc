// The real program under a headless X server, timed the way a person sees it: from a key press to
// the first changed pixel of the graph. For JSON documents of records (as the WebKitGTK editing
// benchmark makes them) of each size it prints
//   paste: Ctrl+V of the document over a small one -> the graph's first changed pixel,
//   key: a character typed inside a string near the top -> the graph's first changed pixel,
//   burst: 8 characters typed 60 ms apart -> the graph holding still after the last change,
// and the web process's resident memory. Prints its figures; asserts nothing.
//
//   scripts/build.sh, then: node bench/program_typing.bench.mjs [--sizes=1,10] [--keys=5]
//
// LUMATROVE_PROGRAM picks another build of the program (say, an older one, to compare). The keys go
// in through XTEST and the screen is read back by build/release/bench/pixel_latency (libxtst-dev);
// the clipboard is served by xclip.
import { spawn, execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { existsSync, readFileSync, readdirSync, writeFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  startDisplay, freshHome, startProgram, windowGeometry, clickAt, closeWindow, sleep, programPath, repoRoot,
} from '../tests/app/harness.mjs';

const runFile = promisify(execFile);
const argv = process.argv.slice(2);
const option = (name, fallback) => argv.find((a) => a.startsWith(`--${name}=`))?.slice(name.length + 3) ?? fallback;
const SIZES = option('sizes', '1,10').split(',').map(Number);
const KEYS = Number(option('keys', '5'));
const watcher = process.env.LUMATROVE_PIXEL_LATENCY ?? path.join(repoRoot, 'build/release/bench/pixel_latency');
if (!existsSync(watcher)) throw new Error(`no ${watcher}; build the bench target pixel_latency (needs libxtst-dev)`);

// Records as the WebKitGTK benchmark makes them: three cards a record; `seed` changes the names.
function makeDoc(bytes, seed = 0) {
  const record = (i) => `{"id":${i},"name":"record ${i + seed}","price":${(i * 1.37).toFixed(2)},"active":${i % 2 === 0},` +
    `"tags":["alpha","beta","gamma"],"owner":{"id":${i * 7},"email":"user${i}@example.com"}}`;
  const parts = [];
  for (let i = 0, size = 2; size < bytes; i++) {
    parts.push(record(i));
    size += parts[i].length + 1;
  }
  return `[${parts.join(',')}]`;
}

const display = await startDisplay();
const home = await freshHome();
const files = [];
let clipboard = null;

/** Serves `text` as the clipboard until the next call. */
async function setClipboard(text) {
  clipboard?.kill();
  const file = path.join(os.tmpdir(), `lumatrove-typing-${process.pid}-${files.length}.json`);
  writeFileSync(file, text);
  files.push(file);
  clipboard = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-i', file], { env: display.env, stdio: 'ignore' });
  await sleep(300);
}

const key = (...keys) => display.x('xdotool', ['key', '--delay', '30', ...keys]);

/** Presses `keyName` (N times, `interval` ms apart) and times the rectangle's pixels. */
async function timed(rect, keyName, { repeat = 1, interval = 60, still = 1000, timeout = 60000 } = {}) {
  const { stdout } = await runFile(watcher, [rect.x, rect.y, rect.width, rect.height, keyName, '--repeat', repeat,
    '--interval', interval, '--still', still, '--timeout', timeout].map(String), { env: display.env });
  const m = /first (\S+)(?: settled (\S+))?/.exec(stdout);
  return { first: Number(m[1]), settled: Number(m[2]) };
}

/** Resident memory (MB) of the largest web process on the machine. */
function webRss() {
  let largest = 0;
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      if (/^Name:\s*WebKitWebProces/m.test(status)) largest = Math.max(largest, Number(/^VmRSS:\s*(\d+)/m.exec(status)[1]) / 1024);
    } catch {
      // gone meanwhile
    }
  }
  return largest;
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
const ms = (v) => (Number.isFinite(v) ? v.toFixed(0).padStart(6) : '  none');

try {
  const program = await startProgram(display, home.dir);
  const g = await windowGeometry(display, program.windowId);
  // The editor pane is 40 % of the frame's inner width right of the 10 px margin; the graph's toolbar is 50 px.
  const pane = { x: g.x + 11, y: g.y + 11, width: Math.floor(0.4 * (g.width - 22 - 3)), height: g.height - 22 };
  const graph = { x: pane.x + pane.width + 3, y: g.y + 11 + 50, width: g.width - 22 - pane.width - 3, height: g.height - 22 - 50 };
  // The band across the graph's middle, where the card under the cursor is centred.
  const band = { x: graph.x, y: graph.y + Math.floor(graph.height / 2) - 100, width: graph.width, height: 200 };
  console.log(`program: ${programPath}`);
  console.log(`window ${g.width}x${g.height}; times in ms from the key press to the graph's first changed pixel`);
  console.log(`${'document'.padEnd(12)} ${'paste'.padStart(6)} ${'key (median)'.padStart(14)}  keys${''.padEnd(KEYS * 7 - 4)} burst settled  web RSS MB`);
  await sleep(2000); // the page loads after the window appears
  await clickAt(display, pane.x + 150, pane.y + 200);
  const small = makeDoc(2000, 7);
  for (const mb of SIZES) {
    const doc = makeDoc(mb * 1e6);
    const pastes = [];
    for (let round = 0; round < 3; round++) {
      await setClipboard(small);
      await key('ctrl+a', 'ctrl+v');
      await sleep(1500);
      await setClipboard(doc);
      await key('ctrl+a');
      await sleep(500);
      pastes.push((await timed(graph, 'ctrl+v', { still: 1500 })).first);
    }
    // Inside the second record line's string: "name": "record 0|"
    await key('ctrl+Home', 'Down', 'Down', 'Down', 'End', 'Left', 'Left');
    await sleep(2000);
    const keys = [];
    for (let i = 0; i < KEYS; i++) {
      keys.push((await timed(band, 'x', { still: 700 })).first);
      await sleep(300);
    }
    const burst = await timed(band, 'x', { repeat: 8, interval: 60, still: 1500 });
    console.log(`${`${mb} MB`.padEnd(12)} ${ms(median(pastes))} ${ms(median(keys)).padStart(14)}  ${keys.map(ms).join(' ')}  ${ms(burst.settled).padStart(13)}  ${webRss().toFixed(0).padStart(10)}`);
  }
  console.log('paste: the median of three (the first is cold); burst settled: from the first of 8 keys typed 60 ms apart to the last change.');
  await closeWindow(display, program.windowId);
  await program.exited;
} finally {
  clipboard?.kill();
  for (const f of files) rmSync(f, { force: true });
  await home.remove();
  await display.close();
}
