// The graph inside the page: the road of one paste, from the editor to the cards and back to the
// card under the cursor.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { areaRect, getView, hook, openGraph } from './graph_helpers.mjs';

describe('graph in the page', () => {
  let t;
  let page;
  before(async () => {
    t = await openGraph({ width: 1100, height: 700 });
    page = t.page;
  });
  after(() => t?.close());

  test('a paste draws the cards; a click in the editor centres the card of the value', async () => {
    assert.equal((await hook(page, 'summary')).cards, 0, 'empty until the text first changes');
    assert.deepEqual(await getView(page), { x: 0, y: 0, scale: 1 });
    await page.click('.cm-content');
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/plain', '{"a":[1,{"b":"x"}]}');
      document.querySelector('.cm-content').dispatchEvent(
        new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await page.waitForFunction(() => window.__lumatroveGraph.summary().cards === 3);
    const nodes = await hook(page, 'nodes');
    assert.deepEqual(nodes.filter((n) => n.path !== undefined).map((n) => [n.path, n.rows]), [
      ['a[1]', [['b', 'x', 'VALUE']]],
      ['a', [['0', '1', 'VALUE'], ['1', '{1}', 'OBJECT']]],
      ['', [['a', '[2]', 'ARRAY']]],
    ]);
    assert.deepEqual(await getView(page), { x: 80, y: 0, scale: 1 });
    const info = t.logs.filter((l) => l.text.startsWith('father path = ')).at(-1).text.split('\n');
    assert.equal(info.length, 3);

    // Inside "x": no card for a[1].b, so its parent a[1] is centred.
    const point = await page.evaluate(() => {
      const line = [...document.querySelectorAll('.cm-line')].find((l) => l.textContent.includes('"x"'));
      const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        const i = n.textContent.indexOf('x');
        if (i >= 0) {
          const range = document.createRange();
          range.setStart(n, i);
          range.setEnd(n, i + 1);
          const r = range.getBoundingClientRect();
          return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
        }
      }
      return null;
    });
    await page.mouse.click(point.x, point.y);
    await page.waitForTimeout(100);
    const area = await areaRect(page);
    const view = await getView(page);
    const card = await hook(page, 'findCard', 'a[1]');
    assert.ok(Math.abs(view.x + card.x - (area.width - 400) / 2) < 1e-6);
    assert.ok(Math.abs(view.y + card.y - (area.height - 60) / 2) < 1e-6);
  });
});
