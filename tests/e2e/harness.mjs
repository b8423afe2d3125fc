// Shared set-up for the browser tests: the built page from a loopback HTTP server (page_server.mjs),
// in Debian's Chromium driven through playwright-core. Run with `node --test tests/e2e/`.
import { chromium } from 'playwright-core';
import { startServer } from './page_server.mjs';

export { repoRoot, pageDir, startServer } from './page_server.mjs';

// Chromium flags this machine needs: no sandbox as root, no GPU, and no background connections.
export const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];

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
