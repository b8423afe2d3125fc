// The graph canvas in Chromium: scene, wheel zoom and pan, drag rules, cursors, focusCard and the
// "..." cut of a long value.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  areaRect, centre, drag, getView, hook, nextFrame, openGraph, redraw, setView, textRect,
} from './graph_helpers.mjs';

const WORKED = JSON.stringify({ name: 'x', tags: ['a', 'b'], owner: { id: 7, roles: [] } });

describe('graph canvas', () => {
  let t;
  let page;
  before(async () => {
    t = await openGraph();
    page = t.page;
  });
  after(() => t?.close());

  test('a rebuild lays out the worked example and resets the view', async () => {
    await setView(page, 5, 6, 2);
    await redraw(page, WORKED);
    assert.deepEqual(await getView(page), { x: 80, y: 0, scale: 1 });
    assert.deepEqual(await hook(page, 'nodes'), [
      { path: 'tags', x: 480, y: 0, root: false, rows: [['0', 'a', 'VALUE'], ['1', 'b', 'VALUE']] },
      { from: [400, 75], to: [480, 60] },
      { path: 'owner', x: 480, y: 110, root: false, rows: [['id', '7', 'VALUE'], ['roles', '[0]', 'ARRAY']] },
      { from: [400, 105], to: [480, 170] },
      { path: '', x: 0, y: 0, root: true, rows: [['name', 'x', 'VALUE'], ['tags', '[2]', 'ARRAY'], ['owner', '{2}', 'OBJECT']] },
    ]);
    const info = t.logs.filter((l) => l.type === 'info' && l.text.startsWith('father path = '));
    assert.equal(info.at(-1).text.split('\n').length, 3, 'the three trace lines arrive in one console call');
  });

  test('code units survive both ways, lone surrogates included', async () => {
    const rows = await page.evaluate(async () => {
      const g = window.__lumatroveGraph;
      g.redrawGraph('{"lone": "x\uD800y", "pair": "\uD83D\uDE00", "escaped": "\\udc00"}');
      await g.nextFrame();
      return g.nodes()[0].rows.map((r) => [...r[1]].map((c) => c.charCodeAt(0).toString(16)).join(' '));
    });
    assert.deepEqual(rows, ['78 d800 79', 'd83d', 'dc00']);
    // Text of more than one byte a character in UTF-8.
    await redraw(page, '{"名前": "中文 😀", "k": {"ü": 1}}');
    const nodes = await hook(page, 'nodes');
    assert.deepEqual(nodes.at(-1).rows, [['名前', '中文 😀', 'VALUE'], ['k', '{1}', 'OBJECT']]);
    assert.deepEqual(nodes[0].rows, [['ü', '1', 'VALUE']]);
  });

  test('wheel zoom table', async () => {
    await redraw(page, WORKED);
    const area = await areaRect(page);
    const p = { x: Math.round(area.left + 300), y: Math.round(area.top + 200) };
    await page.mouse.move(p.x, p.y);
    const cases = [
      { start: 1, dy: -100, scales: [2, 3, 3] },
      { start: 1, dy: 100, scales: [0.5, 0.3, 0.3] },
      { start: 1, dy: 24, scales: [0.625] },
      { start: 2, dy: -100, scales: [3] },
    ];
    for (const c of cases) {
      await setView(page, 80, 0, c.start);
      for (const expected of c.scales) {
        const before = await getView(page);
        await page.mouse.wheel(0, c.dy);
        await nextFrame(page);
        const v = await getView(page);
        assert.ok(Math.abs(v.scale - expected) < 1e-9, `dy ${c.dy}: ${v.scale} != ${expected}`);
        // The scene point under the pointer stays under it.
        const px = p.x - area.left;
        const py = p.y - area.top;
        assert.ok(Math.abs((px - before.x) / before.scale - (px - v.x) / v.scale) < 1e-6);
        assert.ok(Math.abs((py - before.y) / before.scale - (py - v.y) / v.scale) < 1e-6);
      }
    }
  });

  test('small, sideways and modified wheel events', async () => {
    const cases = [
      { dx: 30, dy: 0, view: { x: 50, y: 0, scale: 1 } },
      { dx: 0, dy: 10, view: { x: 80, y: -10, scale: 1 } },
      { dx: 0, dy: -17, view: { x: 80, y: 17, scale: 1 } },
      { dx: 90, dy: 5, view: { x: 30, y: -5, scale: 1 } },
      { dx: -300, dy: 2, view: { x: 180, y: -2, scale: 1 } },
      { dx: 4, dy: 60, view: { x: 76, y: -50, scale: 1 } },
    ];
    const area = await areaRect(page);
    await page.mouse.move(area.left + 100, area.top + 100);
    for (const c of cases) {
      await setView(page, 80, 0, 1);
      await page.mouse.wheel(c.dx, c.dy);
      await nextFrame(page);
      assert.deepEqual(await getView(page), c.view, `dx ${c.dx} dy ${c.dy}`);
    }
    await setView(page, 80, 0, 1);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, -5);
    await page.keyboard.up('Control');
    await nextFrame(page);
    assert.ok((await getView(page)).scale > 1, 'Ctrl with a small wheel step zooms');
  });

  test('drag rules and cursors', async () => {
    await redraw(page, WORKED);
    const key = centre(await textRect(page, '', 'name', 0));
    const count = centre(await textRect(page, '', 'value', 1));
    const area = await areaRect(page);
    const empty = { x: area.left + 40, y: area.top + 400 };
    const cases = [
      { what: 'key text', from: key, moves: false },
      { what: 'grey [2]', from: count, moves: true },
      { what: 'empty canvas', from: empty, moves: true },
      { what: 'empty canvas, right button', from: empty, moves: true, button: 'right' },
      { what: 'key text, middle button', from: key, moves: true, button: 'middle' },
      { what: 'key text with Space', from: key, moves: true, space: true },
    ];
    for (const c of cases) {
      await setView(page, 80, 0, 1);
      if (c.space) await page.keyboard.down('Space');
      await drag(page, c.from, { x: c.from.x + 37, y: c.from.y + 21 }, { button: c.button ?? 'left' });
      if (c.space) await page.keyboard.up('Space');
      const v = await getView(page);
      assert.deepEqual(v, c.moves ? { x: 117, y: 21, scale: 1 } : { x: 80, y: 0, scale: 1 }, c.what);
    }
    await setView(page, 80, 0, 1);
    await page.mouse.move(key.x, key.y);
    assert.equal(await hook(page, 'cursor'), 'default');
    await page.mouse.move(count.x, count.y);
    assert.equal(await hook(page, 'cursor'), 'grab');
    await page.mouse.down();
    assert.equal(await hook(page, 'cursor'), 'grabbing');
    await page.mouse.up();
    // A move of 2 pixels is not yet a drag.
    await drag(page, empty, { x: empty.x + 2, y: empty.y });
    assert.deepEqual(await getView(page), { x: 80, y: 0, scale: 1 });
  });

  test('the wheel over the graph scrolls nothing else and the right button opens no menu', async () => {
    const prevented = await page.evaluate(() => {
      const area = document.getElementById('graph');
      const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      area.querySelector('canvas.graph-overlay').dispatchEvent(menu);
      const wheel = new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY: 5 });
      area.querySelector('canvas.graph-overlay').dispatchEvent(wheel);
      return [menu.defaultPrevented, wheel.defaultPrevented];
    });
    assert.deepEqual(prevented, [true, true]);
  });

  test('focusCard on a tall card and right after a rebuild', async () => {
    const rows = Array.from({ length: 40 }, (_, i) => i);
    const text = JSON.stringify({ small: { a: 1 }, tall: rows });
    const area = await areaRect(page);
    const result = await page.evaluate((t) => {
      const g = window.__lumatroveGraph;
      g.redrawGraph(t);
      const card = g.findCard('tall');
      g.focusCard(card);
      return { card, view: g.getView() };
    }, text);
    assert.equal(result.card.height, 41 * 30);
    assert.equal(result.view.scale, 1);
    // Taller than the area: its top at the area's top, centred across.
    assert.equal(result.view.y + result.card.y, 0);
    assert.equal(result.view.x + result.card.x, (area.width - 400) / 2);
    const small = await page.evaluate(() => {
      const g = window.__lumatroveGraph;
      g.setView(0, 0, 0.5);
      const card = g.findCard('small');
      g.focusCard(card);
      return { card, view: g.getView() };
    });
    const s = small.view;
    assert.equal(s.x + small.card.x * 0.5, (area.width - 200) / 2);
    assert.equal(s.y + small.card.y * 0.5, (area.height - 30) / 2);
    assert.equal(await page.evaluate(() => window.__lumatroveGraph.findCard('nothing')), null);
  });

  test('a long value is cut with "..." and starts at its first character', async () => {
    const long = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'.repeat(3);
    await redraw(page, JSON.stringify({ k: long, short: 'end  ', two: 'first\nsecond' }));
    const cut = await textRect(page, '', 'value', 0);
    assert.ok(cut.drawn.startsWith('ABC') && cut.drawn.endsWith('...'), cut.drawn);
    const area = await areaRect(page);
    // Left-aligned in the right-aligned column, within the column's padding.
    assert.ok(Math.abs(cut.left - (area.left + 80 + 210)) < 0.01);
    assert.ok(cut.left + cut.width < area.left + 80 + 390 + 0.01);
    const short = await textRect(page, '', 'value', 1);
    assert.equal(short.drawn, 'end');
    assert.ok(Math.abs(short.left + short.width - (area.left + 80 + 390)) < 0.01, 'trailing spaces do not count');
    const two = await textRect(page, '', 'value', 2);
    // A right-aligned first line ends at the edge, so it loses about the width of "..." first.
    assert.ok(two.drawn.endsWith('...') && two.drawn.startsWith('f') && two.drawn.length < 'first...'.length, two.drawn);

    // On the drawn pixels: red ink up to the end of "..." and none beyond the column's padding.
    await nextFrame(page);
    const shot = await page.screenshot({ clip: { x: cut.left - 4, y: cut.top, width: 200, height: 30 } });
    const ink = await page.evaluate(async ([png, x0]) => {
      const img = new Image();
      img.src = `data:image/png;base64,${png}`;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const data = g.getImageData(0, 0, c.width, c.height).data;
      let right = -1;
      for (let y = 0; y < c.height; y++) {
        for (let x = 0; x < c.width; x++) {
          const i = (y * c.width + x) * 4;
          if (data[i] > 120 && data[i + 1] < 90 && data[i + 2] < 90) right = Math.max(right, x);
        }
      }
      return right + x0;
    }, [shot.toString('base64'), cut.left - 4]);
    assert.ok(ink > cut.left + cut.width - 6 && ink <= cut.left + cut.width + 1, `ink ends at ${ink}`);
  });

  test('resizing keeps the scene origin in place', async () => {
    await redraw(page, WORKED);
    const before = await textRect(page, '', 'name', 0);
    await page.setViewportSize({ width: 900, height: 650 });
    await nextFrame(page);
    const after = await textRect(page, '', 'name', 0);
    const canvasSize = await page.evaluate(() => {
      const c = document.querySelector('#graph canvas.graph-content');
      const area = document.getElementById('graph');
      return [c.width, c.height, area.clientWidth, area.clientHeight];
    });
    assert.deepEqual(await getView(page), { x: 80, y: 0, scale: 1 });
    assert.equal(canvasSize[0], canvasSize[2]);
    assert.equal(canvasSize[1], canvasSize[3]);
    assert.equal(after.top, before.top);
    await page.setViewportSize({ width: 1000, height: 700 });
  });
});
