// The main layout in Chromium: pane geometry, divider dragging and its reports to the settings
// record, proportional resizing, the settings drawer (open, close, Esc, mask, focus, 400 px edge)
// and the switch surviving a reload.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from './harness.mjs';

const KEY = 'Lumatrove_setting';
const FRAME_INSET = 10;
const BORDER = 1;
const DIVIDER = 3;

// Counts every write of the settings record, so reports can be seen even when the text stays the same.
const countWrites = () => {
  window.__settingWrites = [];
  const setItem = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key, value) {
    if (key === 'Lumatrove_setting') window.__settingWrites.push(String(value));
    return setItem.call(this, key, value);
  };
};

async function open(options = {}) {
  const session = await openPage({ initScripts: [countWrites], ...options });
  await session.page.waitForSelector('#graph');
  return session;
}

function rect(page, selector) {
  return page.$eval(selector, (el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  });
}

const stored = (page) => page.evaluate((key) => localStorage.getItem(key), KEY);
const writes = (page) => page.evaluate(() => window.__settingWrites.slice());
const usableWidth = (viewportWidth) => viewportWidth - 2 * FRAME_INSET - 2 * BORDER - DIVIDER;

function assertNoErrors(logs) {
  const bad = logs.filter((l) => l.type === 'error' || l.type === 'pageerror');
  assert.deepEqual(bad, []);
}

function near(actual, expected, what, tolerance = 0.02) {
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} is not ${expected}`);
}

test('panes take their share of the usable width', async (t) => {
  // [case, viewport, stored record, expected share]
  const cases = [
    ['first start', { width: 800, height: 600 }, undefined, 0.4],
    ['stored share', { width: 1200, height: 700 }, '{"enhanced":false,"splitSize":0.6}', 0.6],
    ['stored share outside the drag limits', { width: 640, height: 480 }, '{"enhanced":false,"splitSize":0.9}', 0.9],
    ['unrounded share loads rounded', { width: 800, height: 600 }, '{"enhanced":false,"splitSize":0.25}', 0.3],
  ];
  for (const [name, viewport, record, share] of cases) {
    await t.test(name, async () => {
      const { page, logs, close } = await open({ viewport, storage: record === undefined ? {} : { [KEY]: record } });
      try {
        const frame = await rect(page, '.lt-frame');
        assert.deepEqual(
          [frame.left, frame.top, frame.right, frame.bottom],
          [FRAME_INSET, FRAME_INSET, viewport.width - FRAME_INSET, viewport.height - FRAME_INSET],
        );
        const U = usableWidth(viewport.width);
        const editor = await rect(page, '.lt-editor-pane');
        const divider = await rect(page, '.lt-divider');
        const right = await rect(page, '.lt-right-pane');
        near(editor.width, share * U, 'editor width');
        assert.equal(divider.width, DIVIDER);
        near(divider.left, editor.right, 'divider left');
        near(right.left, divider.right, 'right pane left');
        near(right.right, viewport.width - FRAME_INSET - BORDER, 'right pane right');
        assert.equal(editor.height, viewport.height - 2 * FRAME_INSET - 2 * BORDER);

        const graph = await rect(page, '#graph');
        assert.deepEqual(
          [graph.left, graph.top, graph.right, graph.bottom],
          [right.left, right.top + 50, right.right, right.bottom],
        );
        const button = await rect(page, '.lt-settings-button');
        assert.deepEqual([button.width, button.height], [34, 34]);
        near(right.right - button.right, 10, 'button to right edge');
        near(button.top - right.top, 10, 'button to top edge');
        assert.ok(button.bottom <= graph.top, 'the graph area never covers the button');

        // Text outside the editor cannot be selected; the base face names the Windows faces too.
        for (const [selector, value] of [['.lt-root', 'none'], ['.lt-toolbar', 'none'], ['.lt-editor-pane', 'text']]) {
          assert.equal(await page.$eval(selector, (el) => getComputedStyle(el).userSelect), value, selector);
        }
        const font = await page.$eval('.lt-root', (el) => getComputedStyle(el).fontFamily);
        for (const face of ['"Segoe UI"', '"Segoe UI Emoji"', '"Segoe UI Symbol"', 'sans-serif']) {
          assert.ok(font.includes(face), `${face} in ${font}`);
        }

        // Nothing is written at start.
        assert.equal(await stored(page), record ?? null);
        assert.deepEqual(await writes(page), []);
        assertNoErrors(logs);
      } finally {
        await close();
      }
    });
  }
});

test('the divider drags between 20 % and 80 % and reports every share', async () => {
  const viewport = { width: 800, height: 600 };
  const { page, logs, close } = await open({ viewport });
  try {
    const U = usableWidth(viewport.width);
    assert.equal(U, 775);
    const split = await rect(page, '.lt-split');
    const start = await rect(page, '.lt-divider');
    const grab = 2; // the pointer is 2 px into the divider
    const y = 300;
    const bodyCursor = () => page.evaluate(() => getComputedStyle(document.body).cursor);
    const graphCursor = () => page.evaluate(() => getComputedStyle(document.getElementById('graph')).cursor);
    const dividerColour = () =>
      page.$eval('.lt-divider', (el) => el.classList.contains('is-dragging') && getComputedStyle(el).backgroundColor);

    // A press alone reports the current share once.
    await page.mouse.move(start.left + grab, y);
    await page.mouse.down();
    assert.deepEqual(await writes(page), ['{"enhanced":false,"splitSize":0.4}']);
    assert.equal(await bodyCursor(), 'col-resize');
    assert.equal(await graphCursor(), 'col-resize');
    await page.waitForTimeout(350); // the colour change
    assert.equal(await dividerColour(), 'rgb(54, 173, 106)');

    // Pointer positions are whole pixels; the split starts at 11 and U is 775 here.
    // [case, pointer x, pointer y, expected editor width, stored share]
    const moves = [
      ['far left stops at 20 %', 0, y, 0.2 * U, 0.2],
      ['far right stops at 80 %', viewport.width - 1, y, 0.8 * U, 0.8],
      ['63 % is applied unrounded and stored as 0.6', split.left + grab + 488, y, 488, 0.6],
      ['25.03 % stores 0.3', split.left + grab + 194, y, 194, 0.3],
      ['pointer outside the split still drags', split.left + grab + 387, 5, 387, 0.5],
    ];
    for (const [name, x, atY, width, share] of moves) {
      const before = (await writes(page)).length;
      await page.mouse.move(x, atY);
      const editor = await rect(page, '.lt-editor-pane');
      near(editor.width, width, name);
      const after = await writes(page);
      assert.equal(after.length, before + 1, `${name}: one report per movement`);
      assert.equal(after.at(-1), `{"enhanced":false,"splitSize":${share}}`, name);
    }
    assert.equal(await page.evaluate(() => String(getSelection())), '', 'no text selection');

    await page.mouse.up();
    assert.notEqual(await bodyCursor(), 'col-resize');
    assert.equal(await page.$eval('.lt-divider', (el) => el.classList.contains('is-dragging')), false);
    const count = (await writes(page)).length;
    await page.mouse.move(100, 100);
    assert.equal((await writes(page)).length, count, 'no reports after the release');

    // The stored share, not the unrounded drag position, comes back at the next start.
    await page.reload();
    await page.waitForSelector('#graph');
    near((await rect(page, '.lt-editor-pane')).width, 0.5 * U, 'editor width after reload');
    assert.equal(await stored(page), '{"enhanced":false,"splitSize":0.5}');
    assertNoErrors(logs);
  } finally {
    await close();
  }
});

test('the divider keeps the grab offset while dragging', async () => {
  const { page, close } = await open();
  try {
    const start = await rect(page, '.lt-divider');
    const editor = await rect(page, '.lt-editor-pane');
    await page.mouse.move(start.left + 1, 200);
    await page.mouse.down();
    await page.mouse.move(start.left + 1 + 40, 260);
    near((await rect(page, '.lt-editor-pane')).width, editor.width + 40, 'editor width');
    await page.mouse.up();
  } finally {
    await close();
  }
});

test('resizing the window keeps the proportion between the panes', async () => {
  const { page, close } = await open({ storage: { [KEY]: '{"enhanced":false,"splitSize":0.7}' } });
  try {
    // [viewport, expected share]
    const sizes = [
      [{ width: 800, height: 600 }, 0.7],
      [{ width: 1300, height: 900 }, 0.7],
      [{ width: 500, height: 300 }, 0.7],
    ];
    for (const [viewport, share] of sizes) {
      await page.setViewportSize(viewport);
      const editor = await rect(page, '.lt-editor-pane');
      const right = await rect(page, '.lt-right-pane');
      const U = usableWidth(viewport.width);
      near(editor.width, share * U, `editor at ${viewport.width}`);
      near(right.width, U - share * U, `right pane at ${viewport.width}`);
    }
    // A share set by a drag is kept the same way.
    const divider = await rect(page, '.lt-divider');
    await page.mouse.move(divider.left, 100);
    await page.mouse.down();
    await page.mouse.move(0, 100);
    await page.mouse.up();
    await page.setViewportSize({ width: 1000, height: 600 });
    near((await rect(page, '.lt-editor-pane')).width, 0.2 * usableWidth(1000), 'editor after drag and resize');
  } finally {
    await close();
  }
});

test('settings drawer', async (t) => {
  const viewport = { width: 900, height: 600 };
  const { page, logs, close } = await open({ viewport });
  const state = () => page.$eval('.lt-drawer-layer', (el) => el.dataset.state);
  const activeRole = () =>
    page.evaluate(() => document.activeElement?.getAttribute('role') ?? document.activeElement?.classList[0]);
  const waitState = (s) => page.waitForFunction((s) => document.querySelector('.lt-drawer-layer').dataset.state === s, s);
  const openByButton = async () => {
    await page.click('.lt-settings-button');
    await waitState('open');
  };
  const isShown = () => page.$eval('.lt-drawer-layer', (el) => getComputedStyle(el).visibility === 'visible');
  // Pointer presses that reach the editor pane or the graph area.
  await page.evaluate(() => {
    window.__reached = 0;
    for (const el of [document.querySelector('.lt-editor-pane'), document.getElementById('graph')]) {
      el.addEventListener('mousedown', () => window.__reached++);
    }
  });
  try {
    await t.test('closed at start, and only the button opens it', async () => {
      assert.equal(await state(), 'closed');
      assert.equal(await isShown(), false);
      for (const [x, y] of [[100, 100], [600, 300], [viewport.width - 5, 300]]) await page.mouse.click(x, y);
      await page.keyboard.press('Escape');
      assert.equal(await state(), 'closed');
    });

    await t.test('opens from the button at the right edge, 400 px wide, focus on the switch', async () => {
      await page.evaluate(() => window.__reached = 0);
      await openByButton();
      assert.equal(await isShown(), true);
      // On a loaded machine the last frame of the slide can land after the transition has ended.
      await page.waitForFunction((right) => Math.abs(document.querySelector('.lt-drawer').getBoundingClientRect().left - right) < 0.5,
        viewport.width - 400, { timeout: 5000 }).catch(() => {});
      const panel = await rect(page, '.lt-drawer');
      assert.deepEqual([panel.left, panel.top, panel.width, panel.bottom], [viewport.width - 400, 0, 400, viewport.height]);
      const mask = await rect(page, '.lt-drawer-mask');
      assert.deepEqual([mask.left, mask.top, mask.right, mask.bottom], [0, 0, viewport.width, viewport.height]);
      assert.equal(await page.$eval('.lt-drawer-header', (el) => el.textContent), '设置');
      assert.equal(await page.$eval('.lt-form-label-text', (el) => el.textContent), '增强感知');
      assert.equal(await activeRole(), 'switch');
    });

    await t.test('focus stays inside while open', async () => {
      for (const key of ['Tab', 'Shift+Tab', 'Tab', 'Tab']) {
        await page.keyboard.press(key);
        assert.equal(await activeRole(), 'switch', key);
      }
      await page.click('.lt-drawer-body', { position: { x: 300, y: 200 } });
      await page.keyboard.press('Tab');
      assert.equal(await activeRole(), 'switch', 'Tab after a click on the panel');
      // Focus pushed outside from script comes back as well.
      await page.evaluate(() => document.querySelector('.lt-settings-button').focus());
      assert.equal(await activeRole(), 'switch');
    });

    await t.test('the switch toggles without closing the drawer', async () => {
      await page.click('.lt-switch');
      assert.equal(await page.$eval('.lt-switch', (el) => el.getAttribute('aria-checked')), 'true');
      assert.equal(await state(), 'open');
      await page.click('.lt-switch');
      assert.equal(await page.$eval('.lt-switch', (el) => el.getAttribute('aria-checked')), 'false');
      assert.equal(await state(), 'open');
    });

    // [case, how it closes]
    const closers = [
      ['a click on the mask over the editor', () => page.mouse.click(100, 300)],
      ['a click on the mask over the divider', async () => {
        const divider = await rect(page, '.lt-divider');
        const before = (await writes(page)).length;
        await page.mouse.click(divider.left + 1, 300);
        assert.equal((await writes(page)).length, before, 'no divider report');
      }],
      ['a click on the mask over the window margin', () => page.mouse.click(3, 3)],
      ['Esc', () => page.keyboard.press('Escape')],
    ];
    for (const [name, closeIt] of closers) {
      await t.test(`closes by ${name}, focus back on the button`, async () => {
        if ((await state()) !== 'open') await openByButton();
        await page.evaluate(() => window.__reached = 0);
        await closeIt();
        await waitState('closed');
        assert.equal(await isShown(), false);
        assert.equal(await page.evaluate(() => window.__reached), 0, 'the panes never see the click');
        assert.equal(await activeRole(), 'lt-settings-button');
        await openByButton();
      });
    }

    await t.test('the edge stays 400 px from the right whatever the divider and window', async () => {
      await page.keyboard.press('Escape');
      await waitState('closed');
      const divider = await rect(page, '.lt-divider');
      await page.mouse.move(divider.left + 1, 300);
      await page.mouse.down();
      await page.mouse.move(viewport.width, 300);
      await page.mouse.up();
      for (const width of [900, 1200]) {
        await page.setViewportSize({ width, height: 500 });
        await openByButton();
        const panel = await rect(page, '.lt-drawer');
        assert.deepEqual([panel.left, panel.right, panel.height], [width - 400, width, 500]);
        await page.keyboard.press('Escape');
        await waitState('closed');
      }
    });

    await t.test('Esc with the drawer closed is left to others', async () => {
      const prevented = await page.evaluate(() => {
        const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
        document.body.dispatchEvent(event);
        return event.defaultPrevented;
      });
      assert.equal(prevented, false);
    });

    await t.test('keyboard: the button opens it, focus returns to the button', async () => {
      await page.focus('.lt-settings-button');
      await page.keyboard.press('Enter');
      await waitState('open');
      assert.equal(await activeRole(), 'switch');
      await page.keyboard.press('Escape');
      assert.equal(await activeRole(), 'lt-settings-button');
      await waitState('closed');
    });
    assertNoErrors(logs);
  } finally {
    await close();
  }
});

test('the switch state is stored and survives a reload', async () => {
  const { page, logs, close } = await open();
  const checked = () => page.$eval('.lt-switch', (el) => el.getAttribute('aria-checked'));
  const openDrawer = async () => {
    await page.click('.lt-settings-button');
    await page.waitForFunction(() => document.querySelector('.lt-drawer-layer').dataset.state === 'open');
  };
  const knobWidth = () => page.$eval('.lt-switch-knob', (el) => el.getBoundingClientRect().width);
  try {
    await openDrawer();
    assert.equal(await checked(), 'false');
    // [case, action, checked afterwards, stored record afterwards]
    const steps = [
      ['click turns it on', () => page.click('.lt-switch'), 'true', '{"enhanced":true,"splitSize":0.4}'],
      ['Enter does nothing', () => page.keyboard.press('Enter'), 'true', '{"enhanced":true,"splitSize":0.4}'],
      ['Space turns it off', () => page.keyboard.press(' '), 'false', '{"enhanced":false,"splitSize":0.4}'],
      ['Space again turns it on', () => page.keyboard.press(' '), 'true', '{"enhanced":true,"splitSize":0.4}'],
    ];
    for (const [name, act, after, record] of steps) {
      await act();
      assert.equal(await checked(), after, name);
      assert.equal(await stored(page), record, name);
    }

    // The knob stretches while Space is held, and toggles on release.
    await page.keyboard.down(' ');
    await page.waitForTimeout(350);
    near(await knobWidth(), 24, 'knob while Space is held', 0.5);
    assert.equal(await checked(), 'true');
    await page.keyboard.up(' ');
    assert.equal(await checked(), 'false');
    await page.waitForTimeout(350);
    near(await knobWidth(), 18, 'knob after release', 0.5);
    await page.keyboard.press(' ');

    await page.reload();
    await page.waitForSelector('#graph');
    assert.equal(await checked(), 'true', 'after reload');
    assert.equal(await page.$eval('.lt-switch', (el) => getComputedStyle(el.firstElementChild).backgroundColor), 'rgb(24, 160, 88)');
    assert.equal(await stored(page), '{"enhanced":true,"splitSize":0.4}');
    assert.deepEqual(await writes(page), [], 'nothing written at start');
    assertNoErrors(logs);
  } finally {
    await close();
  }
});
