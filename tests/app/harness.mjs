// Runs the real program in a headless X server with a small window manager, and looks at it the
// way a person would: window lookups, screenshots, clicks and key presses.
import { spawn, execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../..');
export const programPath = process.env.LUMATROVE_PROGRAM ?? path.join(repoRoot, 'build/release/lumatrove');

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** An X display with openbox; `close()` ends both. */
export async function startDisplay() {
  if (!existsSync(programPath)) throw new Error(`no program at ${programPath}; build it first`);
  const number = 90 + Math.floor(Math.random() * 800);
  const display = `:${number}`;
  const xvfb = spawn('Xvfb', [display, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  for (let i = 0; i < 50 && !existsSync(`/tmp/.X11-unix/X${number}`); i++) await sleep(100);
  const wm = spawn('openbox', [], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
  await sleep(500);
  const env = { ...process.env, DISPLAY: display };
  const x = (cmd, args) => run(cmd, args, { env }).then((r) => r.stdout.trim());
  return {
    display,
    env,
    x,
    async close() {
      wm.kill();
      xvfb.kill();
      await sleep(200);
    },
  };
}

/** A fresh home folder, so each test has its own configuration and data folders. */
export async function freshHome() {
  const dir = await mkdtemp(path.join(os.tmpdir(), 'lumatrove-home-'));
  return { dir, remove: () => rm(dir, { recursive: true, force: true }) };
}

/** Starts the program; resolves with its window id once the window is mapped (ignoring `exclude`d ids). */
export async function startProgram(display, home, { exclude = [] } = {}) {
  const env = { ...display.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), XDG_DATA_HOME: path.join(home, '.local/share') };
  const child = spawn(programPath, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  let windowId = null;
  for (let i = 0; i < 100 && !windowId; i++) {
    await sleep(200);
    try {
      const ids = (await display.x('xdotool', ['search', '--onlyvisible', '--name', '^Lumatrove$'])).split('\n');
      windowId = ids.find((id) => id && !exclude.includes(id)) ?? null;
    } catch {
      windowId = null;
    }
  }
  if (!windowId) {
    child.kill();
    throw new Error(`the window did not appear; stderr: ${stderr}`);
  }
  return {
    windowId,
    exited,
    stderr: () => stderr,
    kill: () => child.kill('SIGKILL'),
  };
}

/** Inner geometry of a window: {x, y, width, height} in root coordinates. */
export async function windowGeometry(display, windowId) {
  const info = await display.x('xwininfo', ['-id', windowId]);
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') };
}

/** The colour of one pixel of the screen, as "#rrggbb". */
export async function pixel(display, x, y) {
  const out = await display.x('import', ['-window', 'root', '-crop', `1x1+${x}+${y}`, '-depth', '8', 'txt:-']);
  return /#([0-9A-Fa-f]{6})/.exec(out)[0].toLowerCase();
}

/** The pixels of a screen rectangle as [r, g, b] triples, row by row. Through a file, as a large
 *  rectangle's text outgrows what a child's output may hold; the file is removed after reading. */
export async function regionPixels(display, rect) {
  const file = path.join(os.tmpdir(), `lumatrove-region-${process.pid}.txt`);
  try {
    await display.x('import', ['-window', 'root', '-crop', `${rect.width}x${rect.height}+${rect.x}+${rect.y}`, '-depth', '8', `txt:${file}`]);
    const text = await readFile(file, 'utf8');
    return [...text.matchAll(/#([0-9A-F]{6})/gi)].map((m) => [0, 2, 4].map((i) => parseInt(m[1].slice(i, i + 2), 16)));
  } finally {
    await rm(file, { force: true });
  }
}

export async function screenshot(display, file) {
  await display.x('import', ['-window', 'root', file]);
}

export async function clickAt(display, x, y) {
  await display.x('xdotool', ['mousemove', '--sync', String(x), String(y), 'click', '1']);
}

/** Asks the window manager to close the window, as the close button would. */
export async function closeWindow(display, windowId) {
  await display.x('wmctrl', ['-i', '-c', windowId]);
}

/** Polls `check` until it returns a truthy value or `timeoutMs` passes; returns the last value. */
export async function waitFor(check, timeoutMs = 15000, intervalMs = 250) {
  const end = Date.now() + timeoutMs;
  let value = await check();
  while (!value && Date.now() < end) {
    await sleep(intervalMs);
    value = await check();
  }
  return value;
}
