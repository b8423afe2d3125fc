// The page side of link opening, run in Chromium with a test double in place of the host's handler.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { launchBrowser, repoRoot } from './harness.mjs';

const PAGE = `<!DOCTYPE html><body style="margin:0">
<a id="blank-https" href="https://example.org/x" target="_blank">a</a>
<a id="plain-http" href="http://example.org/plain">b</a>
<a id="blank-mail" href="mailto:someone@example.org" target="_blank">c</a>
<a id="blank-tel" href="tel:+123" target="_blank">d</a>
<a id="blank-file" href="file:///etc/hosts" target="_blank">e</a>
<a id="blank-js" href="javascript:void 0" target="_blank">f</a>
<a id="no-href" target="_blank">g</a>
<a id="nested" href="https://example.org/nested" target="_blank"><span id="inner">h</span></a>
<a id="cancelled" href="https://example.org/cancelled" target="_blank" onclick="event.preventDefault()">i</a>
<a id="relative" href="/local" target="_blank">j</a>
</body>`;

let browser;
let page;

before(async () => {
  browser = await launchBrowser();
  page = await browser.newPage();
  const script = await readFile(path.join(repoRoot, 'src/host/link_opener.js'), 'utf8');
  // The host's message handler, replaced by a recorder.
  await page.addInitScript(() => {
    window.__opened = [];
    window.webkit = { messageHandlers: { openLink: { postMessage: (url) => window.__opened.push(url) } } };
  });
  await page.addInitScript(script);
  // Runs after the link opener (same phase, registered later): records whether it cancelled the
  // click, then keeps the test page from navigating away.
  await page.addInitScript(() => {
    window.__cancelled = [];
    window.addEventListener('click', (e) => {
      window.__cancelled.push(e.defaultPrevented);
      e.preventDefault();
    });
  });
  await page.route('http://links.test/', (route) => route.fulfill({ body: PAGE, contentType: 'text/html' }));
  await page.goto('http://links.test/');
});

after(async () => {
  await browser?.close();
});

const cases = [
  { name: 'target _blank https', id: 'blank-https', opened: ['https://example.org/x'] },
  { name: 'Ctrl on a link without target', id: 'plain-http', modifiers: ['Control'], opened: ['http://example.org/plain'] },
  { name: 'Shift on a link without target', id: 'plain-http', modifiers: ['Shift'], opened: ['http://example.org/plain'] },
  { name: 'plain click without target', id: 'plain-http', opened: [] },
  { name: 'middle button', id: 'blank-https', button: 'middle', opened: [] },
  { name: 'Alt held', id: 'blank-https', modifiers: ['Alt'], opened: [] },
  { name: 'Meta held', id: 'blank-https', modifiers: ['Meta'], opened: [] },
  { name: 'mailto', id: 'blank-mail', opened: ['mailto:someone@example.org'] },
  { name: 'tel', id: 'blank-tel', opened: ['tel:+123'] },
  { name: 'file scheme', id: 'blank-file', opened: [] },
  { name: 'javascript scheme', id: 'blank-js', opened: [] },
  { name: 'anchor without href', id: 'no-href', opened: [] },
  { name: 'click on an element inside the link', id: 'inner', opened: ['https://example.org/nested'] },
  { name: 'default already cancelled', id: 'cancelled', opened: [] },
  { name: 'relative href resolves against the page', id: 'relative', opened: ['http://links.test/local'] },
];

for (const c of cases) {
  test(`link click: ${c.name}`, async () => {
    await page.evaluate(() => {
      window.__opened = [];
      window.__cancelled = [];
    });
    await page.click(`#${c.id}`, { modifiers: c.modifiers ?? [], button: c.button ?? 'left' });
    const opened = await page.evaluate(() => window.__opened);
    assert.deepEqual(opened, c.opened);
    if (c.button !== 'middle') {
      const cancelled = await page.evaluate(() => window.__cancelled);
      // The opener cancels exactly the clicks it hands over (the pre-cancelled link cancels itself).
      if (c.id !== 'cancelled') assert.deepEqual(cancelled, [c.opened.length > 0]);
    }
    assert.equal(page.url(), 'http://links.test/');
  });
}
