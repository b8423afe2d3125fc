// The real program in a headless X server: its window, the page drawn inside it, settings that
// survive a restart, and its exit codes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import {
  startDisplay, freshHome, startProgram, windowGeometry, pixel, screenshot, clickAt, closeWindow, waitFor, sleep, programPath, repoRoot,
  regionPixels,
} from './harness.mjs';
import path from 'node:path';

let display;
before(async () => {
  display = await startDisplay();
});
after(async () => {
  await display?.close();
});

// Counts screen pixels within `tolerance` of a colour inside a rectangle.
async function countColour(rect, hex, tolerance = 6) {
  const want = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  let count = 0;
  for (const got of await regionPixels(display, rect)) {
    if (got.every((v, i) => Math.abs(v - want[i]) <= tolerance)) count++;
  }
  return count;
}

test('the window opens with an 800 x 600 inner area showing the page, and closing it exits with 0', async () => {
  const home = await freshHome();
  try {
    const program = await startProgram(display, home.dir);
    const g = await windowGeometry(display, program.windowId);
    assert.equal(g.width, 800);
    assert.equal(g.height, 600);
    // Desktops match the window to its desktop entry, com.orvanta.lumatrove.desktop, by the window's class.
    assert.match(await display.x('xprop', ['-id', program.windowId, 'WM_CLASS']), /"com\.orvanta\.lumatrove"/);
    // The frame's #ddd border, 10 px in from the edge, once the page has loaded and laid itself out.
    await waitFor(async () => (await pixel(display, g.x + 10, g.y + 300)) === '#dddddd');
    await screenshot(display, path.join(repoRoot, 'build', 'program-window.png')).catch(() => {});
    assert.equal(await pixel(display, g.x + 10, g.y + 300), '#dddddd');
    assert.equal(await pixel(display, g.x + 400, g.y + g.height - 11), '#dddddd');
    // The settings button: a round outline with the gear drawn in dark grey near the top-right corner.
    const button = { x: g.x + g.width - 11 - 10 - 34, y: g.y + 11 + 10, width: 34, height: 34 };
    assert.ok((await countColour(button, '#333639', 40)) > 10, 'gear icon drawn');
    assert.ok((await countColour(button, '#e0e0e6', 8)) > 10, 'button outline drawn');
    await closeWindow(display, program.windowId);
    assert.equal(await program.exited, 0);
  } finally {
    await home.remove();
  }
});

test('the switch state survives a restart', async () => {
  const home = await freshHome();
  try {
    const drawerHasGreenSwitch = async (g) => {
      const drawer = { x: g.x + g.width - 400, y: g.y, width: 400, height: 160 };
      return (await countColour(drawer, '#18a058', 6)) > 50;
    };
    const pageShown = (g) => waitFor(async () => (await pixel(display, g.x + 10, g.y + 300)) === '#dddddd');
    // The drawer is open once its white panel covers the frame's right border.
    const openDrawer = async (g) => {
      await clickAt(display, g.x + g.width - 11 - 10 - 17, g.y + 11 + 10 + 17);
      assert.ok(await waitFor(async () => (await pixel(display, g.x + g.width - 10, g.y + 300)) === '#ffffff'), 'drawer open');
      await sleep(500); // the slide-in transition ends
    };

    let program = await startProgram(display, home.dir);
    let g = await windowGeometry(display, program.windowId);
    await pageShown(g);
    await openDrawer(g);
    assert.equal(await drawerHasGreenSwitch(g), false, 'off at first start');
    // Focus is on the switch once the drawer is open; Space toggles it.
    await display.x('xdotool', ['key', 'space']);
    assert.equal(await waitFor(() => drawerHasGreenSwitch(g)), true, 'on after the toggle');
    await closeWindow(display, program.windowId);
    assert.equal(await program.exited, 0);

    program = await startProgram(display, home.dir);
    g = await windowGeometry(display, program.windowId);
    await pageShown(g);
    await openDrawer(g);
    assert.equal(await waitFor(() => drawerHasGreenSwitch(g)), true, 'still on after the restart');
    await closeWindow(display, program.windowId);
    assert.equal(await program.exited, 0);
  } finally {
    await home.remove();
  }
});

test('a second copy opens its own window beside the first, and both exit with 0', async () => {
  const home = await freshHome();
  try {
    const first = await startProgram(display, home.dir);
    const second = await startProgram(display, home.dir, { exclude: [first.windowId] });
    assert.notEqual(first.windowId, second.windowId);
    // The window manager cascades the second window over the first; their top-left corners stay visible.
    for (const program of [first, second]) {
      const g = await windowGeometry(display, program.windowId);
      assert.ok(await waitFor(async () => (await pixel(display, g.x + 10, g.y + 100)) === '#dddddd'), 'page drawn');
    }
    await closeWindow(display, second.windowId);
    assert.equal(await second.exited, 0);
    await closeWindow(display, first.windowId);
    assert.equal(await first.exited, 0);
  } finally {
    await home.remove();
  }
});

test('starting without a display fails with exit code 101 and one line on standard error', () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const result = spawnSync(programPath, [], { env, encoding: 'utf8', timeout: 20000 });
  assert.equal(result.status, 101);
  const lines = result.stderr.split('\n').filter((l) => l.length > 0);
  assert.equal(lines.length, 1, result.stderr);
  assert.match(lines[0], /running the application failed/);
});
