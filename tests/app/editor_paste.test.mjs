// The real program under a headless X server: minified JSON typed, cut and pasted back through the
// system clipboard arrives formatted, and the graph draws its cards. Skipped when the program is not built.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import {
  startDisplay, freshHome, startProgram, windowGeometry, pixel, screenshot, clickAt, closeWindow, waitFor, sleep, programPath, repoRoot,
  regionPixels,
} from './harness.mjs';

const missing = !existsSync(programPath) && `no program at ${programPath}`;

let display;
before(async () => { if (!missing) display = await startDisplay(); });
after(async () => { await display?.close(); });

const near = (px, hex, tol) => [1, 3, 5].every((i, k) => Math.abs(px[k] - parseInt(hex.slice(i, i + 2), 16)) <= tol);
const count = (pixels, hex, tol = 6) => pixels.filter((p) => near(p, hex, tol)).length;

test('a paste of minified JSON ends formatted in the editor, with cards drawn', { skip: missing }, async () => {
  const home = await freshHome();
  try {
    const program = await startProgram(display, home.dir);
    const g = await windowGeometry(display, program.windowId);
    await waitFor(async () => (await pixel(display, g.x + 10, g.y + 300)) === '#dddddd');
    // The editor pane: 40 % of the frame's inner width, right of the 10 px margin.
    const pane = { x: g.x + 11, y: g.y + 11, width: Math.floor(0.4 * (g.width - 22 - 3)), height: g.height - 22 };
    const graph = { x: pane.x + pane.width + 3, y: g.y + 11 + 50, width: g.width - 22 - pane.width - 3, height: g.height - 22 - 50 };
    const textLines = { x: pane.x + 40, y: pane.y + 4 + 20, width: pane.width - 50, height: 140 }; // lines 2 to 8

    await clickAt(display, pane.x + 150, pane.y + 200);
    await display.x('xdotool', ['type', '--delay', '40', '{"a":[1,{"b":"x"}]}']);
    await sleep(300);
    assert.equal(count(await regionPixels(display, textLines), '#0f0f0f', 40), 0, 'typed on one line');
    await display.x('xdotool', ['key', 'ctrl+a', 'ctrl+x']);
    await sleep(300);
    await display.x('xdotool', ['key', 'ctrl+v']);
    await sleep(800);
    await screenshot(display, path.join(repoRoot, 'build', 'program-editor-paste.png')).catch(() => {});

    const lines = await regionPixels(display, textLines);
    assert.ok(count(lines, '#0f0f0f', 40) > 30, 'the formatted text spans several lines');
    assert.ok(count(lines, '#aa1111', 40) > 5, 'the string "x" is highlighted as a JSON string');
    const cards = await regionPixels(display, graph);
    assert.ok(count(cards, '#e3f2fd') + count(cards, '#fff3e0') > 2000, 'cards drawn');
    await closeWindow(display, program.windowId);
    assert.equal(await program.exited, 0);
  } finally {
    await home.remove();
  }
});
