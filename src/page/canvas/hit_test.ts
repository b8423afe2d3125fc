// What lies under a point of the graph area, from the top of the drawing order down: a later card
// before an earlier one, a card's connector (added right after the card) before that card, and
// within a card a later text before an earlier one and every text before the body. Tolerance is 5
// screen pixels; a text is hit only on its drawn extent.
import { CARD_WIDTH, COLUMN_GAP, COLUMN_STEP, ROW_HEIGHT } from '../bridge/page_interface';
import { CARD_RADIUS, cardX, textBoxOrigin, type TextRef } from './card_geometry';
import type { PageScene } from './graph_scene';
import type { TextLayouts } from './scene_draw';
import type { ViewTransform } from '../input/view_math';

export type Hit =
  | { kind: 'text'; ref: TextRef; editable: boolean }
  | { kind: 'body'; card: number }
  | { kind: 'connector'; card: number };

const TOLERANCE = 5;

export function hitTest(scene: PageScene, layouts: TextLayouts, view: ViewTransform, px: number, py: number): Hit | null {
  const a = scene.arrays;
  if (a.cardCount === 0) return null;
  const s = view.scale;
  const tol = TOLERANCE / s;
  const sx = (px - view.x) / s;
  const sy = (py - view.y) / s;
  let best: Hit | null = null;
  let bestOrder = -1;
  let bestRank = -1;
  const offer = (hit: Hit, order: number, rank: number) => {
    if (order > bestOrder || (order === bestOrder && rank > bestRank)) {
      best = hit;
      bestOrder = order;
      bestRank = rank;
    }
  };

  // Cards of the columns within reach.
  const dMin = Math.max(0, Math.floor((sx - CARD_WIDTH - tol) / COLUMN_STEP));
  const dMax = Math.min(a.columnCount - 1, Math.floor((sx + tol) / COLUMN_STEP));
  for (let d = dMin; d <= dMax; d++) {
    const [lo, hi] = scene.cardsIn(d, sy - tol, sy + tol);
    for (let k = lo; k < hi; k++) {
      const id = a.columnCards[k];
      const order = a.sceneIndex[id] * 2;
      if (order < bestOrder) continue;
      const lx = sx - cardX(a, id);
      const ly = sy - a.y[id];
      const rows = a.rowCount[id];
      const testText = (ref: TextRef, rank: number) => {
        if (order === bestOrder && rank < bestRank) return;
        const text = scene.text(ref);
        if (!text.length) return;
        const layout = layouts.of(ref).get(text);
        if (!layout.draw.length) return;
        const box = textBoxOrigin(a, ref);
        const x0 = box.x + layout.x;
        if (sx < x0 - tol || sx > x0 + layout.width + tol) return;
        if (sy < box.y - tol || sy > box.y + ROW_HEIGHT + tol) return;
        offer({ kind: 'text', ref, editable: scene.isEditable(ref) }, order, rank);
      };
      // Texts: header (rank 1), then name and value of row i (ranks 2 + 2i and 3 + 2i).
      const first = Math.max(-1, Math.floor((ly - tol) / ROW_HEIGHT) - 1);
      const last = Math.min(rows - 1, Math.floor((ly + tol) / ROW_HEIGHT));
      for (let i = last; i >= first; i--) {
        if (i < 0) {
          testText({ part: 'header', card: id, row: -1 }, 1);
        } else {
          const row = a.rowStart[id] + i;
          testText({ part: 'value', card: id, row }, 3 + 2 * i);
          testText({ part: 'name', card: id, row }, 2 + 2 * i);
        }
      }
      if (insideRoundRect(lx, ly - ROW_HEIGHT, CARD_WIDTH, rows * ROW_HEIGHT, CARD_RADIUS, tol)) {
        offer({ kind: 'body', card: id }, order, 0);
      }

    }
  }

  // Connectors in the gaps within reach.
  const gMin = Math.max(1, Math.ceil((sx - tol) / COLUMN_STEP));
  const gMax = Math.min(a.columnCount - 1, Math.floor((sx + COLUMN_GAP + tol) / COLUMN_STEP));
  for (let d = gMin; d <= gMax; d++) {
    const [lo, hi] = scene.connectorsIn(d, sy - tol, sy + tol);
    const xb = COLUMN_STEP * d;
    const xa = xb - COLUMN_GAP;
    for (let k = lo; k < hi; k++) {
      const id = a.columnCards[k];
      const order = a.sceneIndex[id] * 2 + 1;
      if (order <= bestOrder) continue;
      if (segmentDistance(sx, sy, xa, a.connectorFromY[id], xb, a.connectorToY[id]) <= tol) {
        offer({ kind: 'connector', card: id }, order, 0);
      }
    }
  }
  return best;
}

function segmentDistance(px: number, py: number, x1: number, y1: number, x2: number, y2: number): number {
  const dx = x2 - x1;
  const dy = y2 - y1;
  const len2 = dx * dx + dy * dy;
  let t = len2 > 0 ? ((px - x1) * dx + (py - y1) * dy) / len2 : 0;
  t = Math.max(0, Math.min(1, t));
  return Math.hypot(px - (x1 + t * dx), py - (y1 + t * dy));
}

/** Inside the rounded rectangle (x from 0, y from 0) or within tol of its edge. */
function insideRoundRect(px: number, py: number, w: number, h: number, radius: number, tol: number): boolean {
  if (w <= 0 || h <= 0) return false;
  const r = Math.min(radius, w / 2, h / 2);
  const qx = Math.abs(px - w / 2) - (w / 2 - r);
  const qy = Math.abs(py - h / 2) - (h / 2 - r);
  const outside = Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - r;
  return outside <= tol;
}
