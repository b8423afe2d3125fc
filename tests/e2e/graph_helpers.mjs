// Helpers for the graph's browser tests: they drive the canvas through its test hook
// (window.__lumatroveGraph, see src/page/canvas/graph_test_hook.ts) and real input events.
import { openPage } from './harness.mjs';

export async function openGraph(viewport = { width: 1000, height: 700 }) {
  const t = await openPage({ viewport });
  await t.page.waitForFunction(() => window.__lumatroveGraph, null, { timeout: 15000 });
  return t;
}

export function redraw(page, text) {
  return page.evaluate(async (t) => {
    const g = window.__lumatroveGraph;
    g.redrawGraph(t);
    await g.nextFrame();
  }, text);
}

export function getView(page) {
  return page.evaluate(() => window.__lumatroveGraph.getView());
}

export function setView(page, x, y, scale) {
  return page.evaluate(async ([x, y, s]) => {
    window.__lumatroveGraph.setView(x, y, s);
    await window.__lumatroveGraph.nextFrame();
  }, [x, y, scale]);
}

export function nextFrame(page) {
  return page.evaluate(() => window.__lumatroveGraph.nextFrame());
}

export function areaRect(page) {
  return page.evaluate(() => {
    const r = document.getElementById('graph').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
}

/** Client rectangle of a card text's drawn extent. */
export function textRect(page, path, part, index = 0) {
  return page.evaluate(([p, part, i]) => window.__lumatroveGraph.textRect(p, part, i), [path, part, index]);
}

export function centre(rect) {
  return { x: Math.round(rect.left + rect.width / 2), y: Math.round(rect.top + rect.height / 2) };
}

export async function drag(page, from, to, { button = 'left' } = {}) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down({ button });
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2);
  await page.mouse.move(to.x, to.y);
  await page.mouse.up({ button });
}

export function hook(page, name, ...args) {
  return page.evaluate(([n, a]) => window.__lumatroveGraph[n](...a), [name, args]);
}
