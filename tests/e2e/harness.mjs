// Shared set-up for the browser tests: serves the built page from a loopback HTTP server and
// drives Debian's Chromium through playwright-core. Run with `node --test tests/e2e/`.
import http from 'node:http';
import { readFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../..');
export const pageDir = process.env.LUMATROVE_PAGE_DIST ?? path.join(repoRoot, 'build/release/page');

const TYPES = {
  '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript', '.ico': 'image/vnd.microsoft.icon',
  '.svg': 'image/svg+xml', '.wasm': 'application/wasm', '.json': 'application/json',
};

// Chromium flags this machine needs: no sandbox as root, no GPU, and no background connections.
export const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];

/** Serves dir on 127.0.0.1 with the single-page fallback to /index.html. */
export async function startServer(dir = pageDir) {
  if (!existsSync(path.join(dir, 'index.html'))) {
    throw new Error(`no built page in ${dir}; build it first (cmake --build <build> --target page)`);
  }
  const server = http.createServer(async (req, res) => {
    const urlPath = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let file = path.join(dir, path.normalize(urlPath).replace(/^(\.\.[/\\])+/, ''));
    if (!file.startsWith(dir) || !existsSync(file) || urlPath.endsWith('/')) file = path.join(dir, 'index.html');
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((r) => server.close(r)) };
}

export async function launchBrowser() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
}

/**
 * Opens the built page in a fresh context. Console lines are collected in `logs` as {type, text}.
 * Options: viewport, storage (initial localStorage entries), initScripts (run before the page's own).
 */
export async function openPage({ viewport = { width: 800, height: 600 }, storage = {}, initScripts = [] } = {}) {
  const server = await startServer();
  const browser = await launchBrowser();
  const context = await browser.newContext({ viewport });
  if (Object.keys(storage).length) {
    await context.addInitScript((entries) => {
      if (!sessionStorage.getItem('__seeded')) {
        for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
        sessionStorage.setItem('__seeded', '1');
      }
    }, storage);
  }
  for (const script of initScripts) await context.addInitScript(script);
  const page = await context.newPage();
  const logs = [];
  page.on('console', (msg) => logs.push({ type: msg.type(), text: msg.text() }));
  page.on('pageerror', (err) => logs.push({ type: 'pageerror', text: String(err) }));
  await page.goto(server.url);
  return {
    page, context, browser, logs, url: server.url,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}
