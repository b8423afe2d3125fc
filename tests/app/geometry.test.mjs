// Window state memory in the real program: the window comes back with the size and position it was
// closed with, and a corrupt geometry file never stops the program.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, writeFile, mkdir } from 'node:fs/promises';
import path from 'node:path';
import { startDisplay, freshHome, startProgram, windowGeometry, closeWindow, waitFor, sleep } from './harness.mjs';

let display;
before(async () => {
  display = await startDisplay();
});
after(async () => {
  await display?.close();
});

const geometryFile = (home) => path.join(home, '.config', 'com.orvanta.lumatrove', '.window-state.json');

test('a moved and resized window reopens where and as it was left', async () => {
  const home = await freshHome();
  try {
    let program = await startProgram(display, home.dir);
    await sleep(1500);
    await display.x('xdotool', ['windowsize', program.windowId, '900', '700']);
    await display.x('xdotool', ['windowmove', program.windowId, '120', '90']);
    const settled = await waitFor(async () => {
      const g = await windowGeometry(display, program.windowId);
      return g.width === 900 && g.height === 700 ? g : null;
    });
    assert.ok(settled, 'the window took the new size');
    await sleep(500);
    const before = await windowGeometry(display, program.windowId);
    await closeWindow(display, program.windowId);
    assert.equal(await program.exited, 0);

    const saved = JSON.parse(await readFile(geometryFile(home.dir), 'utf8'));
    assert.equal(saved.main.width, 900);
    assert.equal(saved.main.height, 700);

    program = await startProgram(display, home.dir);
    const after = await waitFor(async () => {
      const g = await windowGeometry(display, program.windowId);
      return g.width === 900 && g.height === 700 ? g : null;
    });
    assert.ok(after, 'the saved size came back');
    assert.ok(Math.abs(after.x - before.x) <= 2 && Math.abs(after.y - before.y) <= 2,
      `position ${after.x},${after.y} vs ${before.x},${before.y}`);
    await closeWindow(display, program.windowId);
    assert.equal(await program.exited, 0);
  } finally {
    await home.remove();
  }
});

test('a corrupt geometry file is ignored and replaced at exit with the final geometry', async () => {
  const home = await freshHome();
  try {
    await mkdir(path.dirname(geometryFile(home.dir)), { recursive: true });
    await writeFile(geometryFile(home.dir), '{"main": {"width": -5');
    const program = await startProgram(display, home.dir);
    const g = await windowGeometry(display, program.windowId);
    assert.equal(g.width, 800);
    assert.equal(g.height, 600);
    await sleep(1000);
    await closeWindow(display, program.windowId);
    assert.equal(await program.exited, 0);
    const saved = JSON.parse(await readFile(geometryFile(home.dir), 'utf8'));
    assert.equal(saved.main.width, 800);
    assert.equal(saved.main.height, 600);
  } finally {
    await home.remove();
  }
});

test('a maximized or full-screen close comes back so, and leaving the state returns to the normal rectangle', async (t) => {
  const cases = [
    // [what, the window manager's state, its _NET_WM_STATE atom, the file's field]
    ['maximized', 'maximized_vert,maximized_horz', /_NET_WM_STATE_MAXIMIZED_VERT/, 'maximized'],
    ['full screen', 'fullscreen', /_NET_WM_STATE_FULLSCREEN/, 'fullscreen'],
  ];
  for (const [what, wmState, atom, field] of cases) {
    await t.test(what, async () => {
      const home = await freshHome();
      const inState = async (id) => atom.test(await display.x('xprop', ['-id', id, '_NET_WM_STATE']));
      try {
        let program = await startProgram(display, home.dir);
        await sleep(1500);
        await display.x('xdotool', ['windowsize', program.windowId, '700', '480']);
        const normal = await waitFor(async () => {
          const g = await windowGeometry(display, program.windowId);
          return g.width === 700 && g.height === 480 ? g : null;
        });
        assert.ok(normal, 'the window took the normal size');
        await sleep(500);
        await display.x('wmctrl', ['-i', '-r', program.windowId, '-b', `add,${wmState}`]);
        assert.ok(await waitFor(() => inState(program.windowId)), what);
        await sleep(800);
        await closeWindow(display, program.windowId);
        assert.equal(await program.exited, 0);
        const saved = JSON.parse(await readFile(geometryFile(home.dir), 'utf8'));
        assert.equal(saved.main[field], true);
        assert.deepEqual([saved.main.width, saved.main.height], [700, 480], 'the normal size is kept');

        program = await startProgram(display, home.dir);
        assert.ok(await waitFor(() => inState(program.windowId)), `${what} after the restart`);
        await sleep(800);
        await display.x('wmctrl', ['-i', '-r', program.windowId, '-b', `remove,${wmState}`]);
        const restored = await waitFor(async () => {
          const g = await windowGeometry(display, program.windowId);
          return g.width === normal.width && g.height === normal.height ? g : null;
        });
        assert.ok(restored, `the normal size came back: ${JSON.stringify(await windowGeometry(display, program.windowId))}`);
        assert.ok(Math.abs(restored.x - normal.x) <= 2 && Math.abs(restored.y - normal.y) <= 2,
          `position ${restored.x},${restored.y} vs ${normal.x},${normal.y}`);
        await closeWindow(display, program.windowId);
        assert.equal(await program.exited, 0);
      } finally {
        await home.remove();
      }
    });
  }
});
