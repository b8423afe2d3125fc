// A small W3C WebDriver client for WebKitGTK: an Xvfb display, WebKitWebDriver on a free loopback
// port, and MiniBrowser sessions driven over plain HTTP with node's fetch. Shared by the WebKitGTK
// test layer and the editing benchmark.
import { spawn } from 'node:child_process';
import { readdirSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';

export const MINIBROWSER = process.env.LUMATROVE_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
export const WEBDRIVER = process.env.LUMATROVE_WEBKIT_DRIVER ?? 'WebKitWebDriver';

// A loaded two-core machine can take many seconds to start the browser's processes.
const START_TIMEOUT_MS = 60000;

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Children are ended with this process, however it ends: on a normal exit or a signal here, and
// through a small watchdog when it is killed outright. Without its display and driver, the browser
// ends as well.
const children = new Set();
function own(child) {
  children.add(child);
  const watchdog = spawn('sh', ['-c', `while kill -0 ${process.pid} && kill -0 ${child.pid}; do sleep 2; done 2>/dev/null; kill ${child.pid} 2>/dev/null`],
    { stdio: 'ignore', detached: true });
  watchdog.unref();
  child.on('exit', () => {
    children.delete(child);
    watchdog.kill();
  });
  return child;
}
process.on('exit', () => {
  for (const child of children) child.kill();
});
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.once(signal, () => process.exit(128 + os.constants.signals[signal]));
}

/** Key values of the W3C key actions. */
export const KEY = {
  Control: '\uE009', Shift: '\uE008', Alt: '\uE00A', Enter: '\uE007', Escape: '\uE00C', Backspace: '\uE003',
  Tab: '\uE004', Left: '\uE012', Up: '\uE013', Right: '\uE014', Down: '\uE015', Home: '\uE011', End: '\uE010',
};

/** Polls `check` until it returns a truthy value; throws with `what` after `timeoutMs`. */
export async function waitFor(check, { timeoutMs = 30000, intervalMs = 50, what = 'a condition' } = {}) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await sleep(intervalMs);
  }
}

/** Starts Xvfb on a display number it picks itself; `close()` ends it. */
export async function startDisplay({ width = 1600, height = 1200 } = {}) {
  const xvfb = own(spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  }));
  let stderr = '';
  xvfb.stderr.on('data', (d) => (stderr += d));
  const number = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`Xvfb did not start: ${stderr}`)), START_TIMEOUT_MS);
    xvfb.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n')) {
        clearTimeout(timer);
        resolve(out.trim());
      }
    });
    xvfb.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb exited with ${code}: ${stderr}`));
    });
  });
  const exited = new Promise((r) => xvfb.on('exit', r));
  return {
    display: `:${number}`,
    async close() {
      xvfb.kill();
      await exited;
    },
  };
}

async function freePort() {
  const server = net.createServer();
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const { port } = server.address();
  await new Promise((r) => server.close(r));
  return port;
}

/**
 * Whether the release program would leave the web view's GL compositing on: only with a GPU render
 * node (see src/host/gpu_rendering.h). Without one, MiniBrowser is run as the program runs;
 * LUMATROVE_WEBKIT_GL_COMPOSITING=1 keeps it on anyway, to compare.
 */
export function gpuCompositing() {
  if (process.env.LUMATROVE_WEBKIT_GL_COMPOSITING === '1') return true;
  try {
    return readdirSync('/dev/dri').some((name) => name.startsWith('renderD'));
  } catch {
    return false;
  }
}

/** Starts WebKitWebDriver with DISPLAY set, and waits until it answers. */
export async function startDriver(display) {
  const port = await freePort();
  const compositing = gpuCompositing() ? {} : { WEBKIT_DISABLE_COMPOSITING_MODE: '1' };
  const child = own(spawn(WEBDRIVER, [`--port=${port}`], {
    env: { ...process.env, ...compositing, DISPLAY: display, NO_AT_BRIDGE: '1' },
    stdio: ['ignore', 'pipe', 'pipe'],
  }));
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  const exited = new Promise((r) => child.on('exit', r));
  const base = `http://127.0.0.1:${port}`;
  await waitFor(async () => {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited: ${output}`);
    try {
      return (await fetch(`${base}/status`)).ok;
    } catch {
      return false;
    }
  }, { timeoutMs: START_TIMEOUT_MS, what: 'WebKitWebDriver to answer' });
  return {
    base,
    output: () => output,
    async close() {
      child.kill();
      await exited;
    },
  };
}

async function request(method, url, body) {
  const response = await fetch(url, {
    method,
    headers: { 'Content-Type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    throw new Error(`${method} ${url}: HTTP ${response.status}: ${text.slice(0, 500)}`);
  }
  if (!response.ok || (json.value && json.value.error)) {
    const v = json.value ?? {};
    throw new Error(`${method} ${url}: ${v.error ?? response.status}: ${v.message ?? text.slice(0, 500)}`);
  }
  return json.value;
}

/** One MiniBrowser under automation. Scripts run as the body of a function; promises are awaited. */
export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
    this.url = `${driver.base}/session/${id}`;
  }

  static async create(driver, { width = 1100, height = 800 } = {}) {
    const value = await request('POST', `${driver.base}/session`, {
      capabilities: {
        alwaysMatch: {
          // Developer extras off, as in the release program: with them on, WebKit keeps console messages.
          'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation', '--enable-developer-extras=false'] },
          timeouts: { script: 600000, pageLoad: 300000, implicit: 0 },
        },
      },
    });
    const session = new Session(driver, value.sessionId);
    session.capabilities = value.capabilities;
    await session.setWindowSize(width, height);
    return session;
  }

  cmd(method, path, body) {
    return request(method, `${this.url}${path}`, body);
  }

  navigate(url) {
    return this.cmd('POST', '/url', { url });
  }

  refresh() {
    return this.cmd('POST', '/refresh', {});
  }

  setWindowSize(width, height) {
    return this.cmd('POST', '/window/rect', { width, height });
  }

  /** Runs `fn` (a function, or the text of a function body) in the page with `args`. */
  execute(fn, ...args) {
    const script = typeof fn === 'function' ? `return (${fn}).apply(null, arguments);` : fn;
    return this.cmd('POST', '/execute/sync', { script, args });
  }

  /**
   * Runs a page function that may take minutes: it is started in the page, and its result polled
   * for, since one HTTP request may wait at most five minutes in node's fetch.
   */
  async executeLong(fn, arg, { timeoutMs = 1800000 } = {}) {
    const key = `__wdLong${Session.longs = (Session.longs ?? 0) + 1}`;
    await this.execute(`const [source, arg, key] = arguments;
      window[key] = { done: false };
      Promise.resolve().then(() => (0, eval)('(' + source + ')')(arg)).then(
        (value) => { window[key] = { done: true, value }; },
        (error) => { window[key] = { done: true, error: String((error && error.stack) || error) }; });
      return true;`, String(fn), arg, key);
    const result = await waitFor(() => this.execute((k) => {
      const r = window[k];
      if (!r.done) return null;
      delete window[k];
      return r;
    }, key), { timeoutMs, intervalMs: 20, what: 'a page function' });
    if ('error' in result) throw new Error(`in the page: ${result.error}`);
    return result.value;
  }

  /** Polls a page function until it returns a truthy value. */
  waitFor(fn, args = [], options = {}) {
    return waitFor(() => this.execute(fn, ...args), options);
  }

  /** Key presses in order; each entry is a key value or an array of keys held together (a chord). */
  async keys(...presses) {
    const actions = [];
    for (const press of presses) {
      const chord = Array.isArray(press) ? press : [...press];
      for (const k of chord) actions.push({ type: 'keyDown', value: k });
      for (const k of [...chord].reverse()) actions.push({ type: 'keyUp', value: k });
    }
    await this.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await this.cmd('DELETE', '/actions');
  }

  /** Pointer moves and presses at viewport coordinates: [['move', x, y], ['down'], ['up'], ['pause', ms]]. */
  async pointer(steps) {
    const actions = steps.map(([kind, x, y]) => {
      if (kind === 'move') return { type: 'pointerMove', origin: 'viewport', x: Math.round(x), y: Math.round(y), duration: 0 };
      if (kind === 'pause') return { type: 'pause', duration: x };
      return { type: kind === 'down' ? 'pointerDown' : 'pointerUp', button: 0 };
    });
    await this.cmd('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
    });
    await this.cmd('DELETE', '/actions');
  }

  click(x, y) {
    return this.pointer([['move', x, y], ['down'], ['up']]);
  }

  async findElement(selector) {
    const value = await this.cmd('POST', '/element', { using: 'css selector', value: selector });
    return Object.values(value)[0];
  }

  /** A WebDriver element click: scrolled into view, checked for being the target, then clicked. */
  async clickElement(selector) {
    const id = await this.findElement(selector);
    await this.cmd('POST', `/element/${id}/click`, {});
  }

  async close() {
    await this.cmd('DELETE', '').catch(() => {});
  }
}

/** A display, a driver and one session; `close()` ends all three. */
export async function startWebKit(options = {}) {
  const display = await startDisplay();
  let driver;
  try {
    driver = await startDriver(display.display);
    const session = await Session.create(driver, options);
    return {
      session,
      async close() {
        await session.close();
        await driver.close();
        await display.close();
      },
    };
  } catch (error) {
    await driver?.close();
    await display.close();
    throw error;
  }
}
