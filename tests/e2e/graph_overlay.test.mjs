// The graph's hover tooltip, touch gestures and in-place editing in Chromium.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { areaRect, centre, getView, hook, nextFrame, openGraph, redraw, setView, textRect } from './graph_helpers.mjs';

const TEXT = JSON.stringify({ name: 'x', tags: ['a', 'b'], lines: 'first\nsecond', markup: '<b>bold</b> & co' });

async function tooltipState(page) {
  return page.evaluate(() => {
    const id = window.__lumatroveGraph.tooltipId;
    const el = document.getElementById(id);
    return {
      id, className: el.className, visible: el.style.display !== 'none', text: el.textContent, shown: el.innerText,
      children: el.children.length, left: parseFloat(el.style.left), top: parseFloat(el.style.top),
      width: el.getBoundingClientRect().width, height: el.getBoundingClientRect().height,
    };
  });
}

async function press(page, p, hold = 20) {
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  if (hold) await page.waitForTimeout(hold);
  await page.mouse.up();
}

// The two presses are dispatched within the page, so that a busy machine cannot stretch the
// 170 ms and 120 ms limits between protocol round trips; their pointer events are the same ones the
// mouse gives. `gap` spaces the presses (a slow pair).
async function doublePress(page, p, gap = 0) {
  await page.mouse.move(p.x, p.y);
  await page.evaluate(async ([x, y, gap]) => {
    const target = document.querySelector('#graph canvas.graph-overlay');
    const fire = (type, buttons) => target.dispatchEvent(new PointerEvent(type, {
      clientX: x, clientY: y, button: 0, buttons, pointerId: 1, pointerType: 'mouse', isPrimary: true,
      bubbles: true, cancelable: true,
    }));
    fire('pointerdown', 1);
    fire('pointerup', 0);
    if (gap) await new Promise((r) => setTimeout(r, gap));
    fire('pointerdown', 1);
    fire('pointerup', 0);
  }, [p.x, p.y, gap]);
  await nextFrame(page);
}

describe('graph tooltip', () => {
  let t;
  let page;
  before(async () => {
    t = await openGraph();
    page = t.page;
  });
  after(() => t?.close());

  test('shows the full text 30 pixels below the pointer, as plain text', async () => {
    await redraw(page, TEXT);
    const p = centre(await textRect(page, '', 'value', 2));
    await page.mouse.move(p.x, p.y);
    let tip = await tooltipState(page);
    assert.match(tip.id, /^[0-9a-z]{8}$/);
    assert.equal(tip.className, 'graph-tooltip');
    assert.ok(tip.visible);
    assert.equal(tip.text, 'first\nsecond');
    assert.equal(tip.shown, 'first second');
    assert.equal(tip.left, p.x);
    assert.equal(tip.top, p.y + 30);

    const m = centre(await textRect(page, '', 'value', 3));
    await page.mouse.move(m.x, m.y);
    tip = await tooltipState(page);
    assert.equal(tip.text, '<b>bold</b> & co');
    assert.equal(tip.children, 0);

    const count = centre(await textRect(page, '', 'value', 1));
    await page.mouse.move(count.x, count.y);
    assert.equal((await tooltipState(page)).text, '[2]');
  });

  test('hides over non-texts, outside the area and while Space is held', async () => {
    await redraw(page, TEXT);
    const key = centre(await textRect(page, '', 'name', 0));
    const area = await areaRect(page);
    const cases = [
      ['empty canvas', async () => page.mouse.move(area.left + 30, area.top + 500)],
      ['card body beside a short text', async () => page.mouse.move(area.left + 80 + 150, key.y)],
      ['outside the area', async () => page.mouse.move(area.left - 50, key.y)],
      ['Space held', async () => {
        await page.keyboard.down('Space');
        await page.mouse.move(key.x + 1, key.y);
      }],
    ];
    for (const [what, action] of cases) {
      await page.mouse.move(key.x, key.y);
      assert.ok((await tooltipState(page)).visible, what);
      await action();
      assert.equal((await tooltipState(page)).visible, false, what);
    }
    await page.keyboard.up('Space');
  });

  test('a press or a pan leaves the box where the last movement placed it; a real leave still hides', async () => {
    const DOC = JSON.stringify({ alpha: { b: 1 }, c: [1, 2, 3], d: 'val' });
    const area = await areaRect(page);
    // WebKitGTK follows the end of pointer capture with a leave and an enter at the same point;
    // Chromium sends none, so the pair is replayed here where the pointer rests over the area.
    const webkitBoundaryPair = (at) => page.evaluate(([x, y]) => {
      const overlay = document.querySelector('#graph canvas.graph-overlay');
      const chain = [];
      for (let el = overlay; el; el = el.parentElement) chain.push(el);
      const fire = (target, type, bubbles) => target.dispatchEvent(new PointerEvent(type, {
        clientX: x, clientY: y, pointerId: 1, pointerType: 'mouse', isPrimary: true, bubbles,
      }));
      fire(overlay, 'pointerout', true);
      for (const el of chain) fire(el, 'pointerleave', false);
      fire(overlay, 'pointerover', true);
      for (const el of [...chain].reverse()) fire(el, 'pointerenter', false);
    }, [at.x, at.y]);
    const cases = [
      // [what, the root's value pressed, its text, drag by (null: out of the area), shown after the release]
      ['a pan of 60 x 40 from the count [3]', 1, '[3]', { x: 60, y: 40 }, true],
      ['a press and release on "val" without moving', 2, 'val', { x: 0, y: 0 }, true],
      ['a pan from [3] out of the area', 1, '[3]', null, false],
    ];
    for (const [what, index, text, by, kept] of cases) {
      await redraw(page, DOC);
      const from = centre(await textRect(page, '', 'value', index));
      const to = by ? { x: from.x + by.x, y: from.y + by.y } : { x: Math.round(area.left - 50), y: from.y };
      await page.mouse.move(from.x, from.y);
      assert.equal((await tooltipState(page)).text, text, what);
      await page.mouse.down();
      await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2);
      await page.mouse.move(to.x, to.y);
      let tip = await tooltipState(page);
      assert.ok(tip.visible, `${what}: shown while the button is down`);
      assert.deepEqual([tip.left, tip.top], [to.x, to.y + 30], `${what}: follows the pointer`);
      await page.mouse.up();
      if (kept) await webkitBoundaryPair(to);
      await nextFrame(page);
      tip = await tooltipState(page);
      if (!kept) {
        assert.equal(tip.visible, false, `${what}: hidden after the release`);
        continue;
      }
      assert.ok(tip.visible, `${what}: still shown after the release`);
      assert.equal(tip.text, text, what);
      assert.deepEqual([tip.left, tip.top], [to.x, to.y + 30], `${what}: kept in place`);
      // The next movement reports what is under the pointer: the pan carried the text along.
      await page.mouse.move(to.x + 1, to.y);
      tip = await tooltipState(page);
      assert.equal(tip.text, text, `${what}: next movement`);
      assert.equal(tip.left, to.x + 1, `${what}: next movement`);
    }
  });

  test('flips left at the right edge and up at the bottom edge', async () => {
    await redraw(page, TEXT);
    const area = await areaRect(page);
    const right = Math.floor(area.left + area.width) - 4;
    const bottom = Math.floor(area.top + area.height) - 4;
    const cases = [
      { what: 'right', x: right, y: Math.round(area.top + 100), flipX: true, flipY: false },
      { what: 'bottom', x: Math.round(area.left + 150), y: bottom, flipX: false, flipY: true },
      { what: 'corner', x: right, y: bottom, flipX: true, flipY: true },
    ];
    for (const c of cases) {
      // Put the root's "name" text under the point.
      const rect = await textRect(page, '', 'name', 0);
      const v = await getView(page);
      await setView(page, v.x + (c.x - (rect.left + 5)), v.y + (c.y - (rect.top + 15)), 1);
      await page.mouse.move(c.x - 1, c.y);
      await page.mouse.move(c.x, c.y);
      const tip = await tooltipState(page);
      assert.ok(tip.visible, c.what);
      assert.ok(Math.abs(tip.left - (c.flipX ? c.x - tip.width : c.x)) < 0.01, c.what);
      assert.ok(Math.abs(tip.top - (c.flipY ? c.y - tip.height - 30 : c.y + 30)) < 0.01, c.what);
    }
  });

  test('a long text wraps at the right edge and the box never leaves the window', async () => {
    const words = Array.from({ length: 80 }, (_, i) => `word${i}`).join(' ');
    const word = 'x'.repeat(400); // one word wider than the window
    const area = await areaRect(page);
    const viewWidth = await page.evaluate(() => document.documentElement.clientWidth);
    const right = Math.floor(area.left + area.width) - 4;
    const mid = Math.round(viewWidth * 0.69);
    const y = Math.round(area.top + 100);
    const cases = [
      // [what, text, pointer x, where the box goes]
      ['80 words left of the middle: at the pointer, wrapped at the right edge', words, mid, 'wrapped at the pointer'],
      ['80 words at the right edge: left of the pointer, wrapped at the left edge', words, right, 'left of the pointer'],
      ['a word wider than the window: the whole width', word, mid, 'whole width'],
    ];
    for (const [what, text, x, where] of cases) {
      await redraw(page, JSON.stringify({ long: text }));
      const rect = await textRect(page, '', 'value', 0);
      const v = await getView(page);
      await setView(page, v.x + (x - (rect.left + 5)), v.y + (y - (rect.top + 15)), 1);
      await page.mouse.move(x - 1, y);
      await page.mouse.move(x, y);
      const tip = await tooltipState(page);
      const spills = await page.evaluate((id) => {
        const el = document.getElementById(id);
        return el.scrollWidth > el.clientWidth;
      }, tip.id);
      assert.ok(tip.visible, what);
      assert.equal(tip.text, text, what);
      assert.ok(tip.left >= 0 && tip.left + tip.width <= viewWidth + 0.01, `${what}: ${tip.left} + ${tip.width}`);
      assert.ok(tip.top >= 0, what);
      assert.equal(spills, false, `${what}: the text stays inside the box`);
      assert.ok(tip.height > 2 * 20.8, `${what}: wrapped onto several lines`);
      if (where === 'wrapped at the pointer') {
        assert.equal(tip.left, x, what);
        assert.ok(Math.abs(tip.left + tip.width - viewWidth) < 0.01, `${what}: reaches the right edge`);
        assert.equal(tip.top, y + 30, `${what}: ${tip.width} x ${tip.height}`);
      } else if (where === 'left of the pointer') {
        assert.ok(Math.abs(tip.left + tip.width - x) < 0.01, `${what}: its right edge touches the pointer`);
        assert.equal(tip.left, 0, `${what}: wrapped at the left edge`);
      } else {
        assert.equal(tip.left, 0, what);
        assert.ok(Math.abs(tip.width - viewWidth) < 0.01, what);
      }
    }
  });
});

describe('touch', () => {
  let t;
  let page;
  before(async () => {
    t = await openGraph();
    page = t.page;
  });
  after(() => t?.close());

  test('two fingers zoom around their midpoint and pan with it; one finger pans like the left button', async () => {
    await redraw(page, TEXT);
    const area = await areaRect(page);
    const cdp = await page.context().newCDPSession(page);
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {
      type, touchPoints: points.map(([x, y], id) => ({ x, y, id })),
    });
    const cx = Math.round(area.left + 300);
    const cy = Math.round(area.top + 300);
    await touch('touchStart', [[cx - 50, cy]]);
    await touch('touchStart', [[cx - 50, cy], [cx + 50, cy]]);
    await touch('touchMove', [[cx - 100, cy], [cx + 100, cy]]);
    await touch('touchEnd', []);
    await nextFrame(page);
    const v = await getView(page);
    assert.ok(Math.abs(v.scale - 2) < 1e-9, `scale ${v.scale}`);
    // The scene point under the midpoint stays there.
    assert.ok(Math.abs((cx - area.left - 80) / 1 - (cx - area.left - v.x) / 2) < 1e-6);

    await setView(page, 80, 0, 1);
    const empty = [Math.round(area.left + 30), Math.round(area.top + 500)];
    await touch('touchStart', [empty]);
    await touch('touchMove', [[empty[0] + 20, empty[1] + 10]]);
    await touch('touchMove', [[empty[0] + 40, empty[1] + 20]]);
    await touch('touchEnd', []);
    await nextFrame(page);
    assert.deepEqual(await getView(page), { x: 120, y: 20, scale: 1 });
  });
});

describe('in-place editing', () => {
  let t;
  let page;
  before(async () => {
    t = await openGraph();
    page = t.page;
  });
  after(() => t?.close());

  test('a double press opens the edit box over the text; a slow pair only selects', async () => {
    await redraw(page, TEXT);
    const area = await areaRect(page);
    const key = centre(await textRect(page, '', 'name', 0));
    await doublePress(page, key, 200);
    assert.equal(await hook(page, 'editing'), null);
    assert.deepEqual(await hook(page, 'selection'), { part: 'name', path: '', text: 'name' });

    await page.waitForTimeout(300);
    await doublePress(page, key);
    const e = await hook(page, 'editing');
    assert.ok(e, 'edit box open');
    assert.equal(e.text, 'name');
    assert.ok(Math.abs(e.rect.left - (area.left + 80)) < 0.5 && Math.abs(e.rect.top - (area.top + 30)) < 0.5);
    assert.ok(Math.abs(e.rect.width - 200) < 0.5 && Math.abs(e.rect.height - 30) < 0.5);
    assert.equal(await page.evaluate(() => document.activeElement.className), 'graph-edit-box');
    // While editing nothing is hit: no tooltip.
    const other = centre(await textRect(page, '', 'value', 0));
    await page.mouse.move(other.x, other.y);
    assert.equal((await tooltipState(page)).visible, false);
    await page.keyboard.type('renamed');
    await page.keyboard.press('Escape');
    await nextFrame(page);
    assert.equal(await hook(page, 'editing'), null);
    assert.equal((await textRect(page, '', 'name', 0)).text, 'renamed');
    // A rebuild brings the parsed text back.
    await redraw(page, TEXT);
    assert.equal((await textRect(page, '', 'name', 0)).text, 'name');
  });

  test('a double press on a grey count does nothing; on a red value it opens right-aligned', async () => {
    await redraw(page, TEXT);
    await page.waitForTimeout(300);
    await doublePress(page, centre(await textRect(page, '', 'value', 1)));
    assert.equal(await hook(page, 'editing'), null);
    await page.waitForTimeout(300);
    await doublePress(page, centre(await textRect(page, '', 'value', 0)));
    assert.ok(await hook(page, 'editing'));
    assert.equal(await page.evaluate(() => document.querySelector('.graph-edit-box').style.textAlign), 'right');
    await page.keyboard.press('Escape');
  });

  test('Enter then Escape leaves the first line and "..."', async () => {
    await redraw(page, TEXT);
    await page.waitForTimeout(300);
    await doublePress(page, centre(await textRect(page, '', 'name', 0)));
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    const e = await hook(page, 'editing');
    assert.equal(e.text, 'name\n\u200b');
    const caret = await page.evaluate(() => document.querySelector('.graph-edit-box').selectionStart);
    assert.equal(caret, 5);
    await page.keyboard.press('Escape');
    await nextFrame(page);
    const r = await textRect(page, '', 'name', 0);
    assert.equal(r.text, 'name\n\u200b');
    assert.equal(r.drawn, 'name...');
  });

  test('a press on empty canvas closes the box and keeps the edit; an emptied text is never hit', async () => {
    await redraw(page, TEXT);
    const area = await areaRect(page);
    await page.waitForTimeout(300);
    const key = centre(await textRect(page, '', 'name', 1));
    await doublePress(page, key);
    await page.keyboard.type('kept');
    // A press inside the box only places the caret.
    const box = (await hook(page, 'editing')).rect;
    await press(page, { x: Math.round(box.left + 15), y: Math.round(box.top + box.height / 2) });
    assert.ok(await hook(page, 'editing'), 'still open after a press inside');
    await press(page, { x: area.left + 20, y: area.top + 500 });
    assert.equal(await hook(page, 'editing'), null);
    assert.equal((await textRect(page, '', 'name', 1)).text, 'kept');

    await page.waitForTimeout(300);
    await doublePress(page, centre(await textRect(page, '', 'name', 1)));
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Escape');
    await nextFrame(page);
    assert.equal((await textRect(page, '', 'name', 1)).text, '');
    assert.equal(await hook(page, 'hitAt', key.x, key.y).then((h) => h?.kind), 'body');
  });

  test('a zoom while editing keeps the box over the text, also below 12 pixels', async () => {
    await redraw(page, TEXT);
    const area = await areaRect(page);
    await page.waitForTimeout(300);
    await doublePress(page, centre(await textRect(page, '', 'value', 0)));
    const point = { x: Math.round(area.left + 250), y: Math.round(area.top + 120) };
    await page.mouse.move(point.x, point.y);
    for (const [dy, scale, font] of [[-100, 2, '26px'], [100, 1, '13px'], [100, 0.5, '12px'], [100, 0.3, '12px']]) {
      await page.mouse.wheel(0, dy);
      await nextFrame(page);
      await nextFrame(page);
      const v = await getView(page);
      assert.equal(v.scale, scale);
      const e = await hook(page, 'editing');
      assert.ok(e, `open at ${scale}`);
      assert.equal(e.fontSize, font);
      // The value box: x 200 in the root card, first row.
      const left = area.left + v.x + 200 * scale;
      const top = area.top + v.y + 30 * scale;
      assert.ok(Math.abs(e.rect.left - left) < 0.5, `left at ${scale}: ${e.rect.left} vs ${left}`);
      assert.ok(Math.abs(e.rect.top - top) < 0.5, `top at ${scale}`);
      assert.ok(Math.abs(e.rect.width - 200 * scale) < 0.5, `width at ${scale}`);
      assert.ok(Math.abs(e.rect.height - 30 * scale) < 0.5, `height at ${scale}`);
    }
    await page.keyboard.press('Escape');
  });
});
