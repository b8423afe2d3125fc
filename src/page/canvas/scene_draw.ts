// Draws the visible part of the scene: only the cards, rows and connectors that meet the view are
// visited, so the cost of a frame follows what is on screen, not the size of the document.
import {
  CARD_FILL, CARD_WIDTH, COLUMN_GAP, COLUMN_STEP, CONNECTOR_COLOUR, COUNT_COLOUR, FONT_SIZE, HEADER_COLOUR, NAME_COLOUR,
  NAME_WIDTH, OUTLINE, ROOT_FILL, ROW_HEIGHT, ROW_VALUE, VALUE_COLOUR,
} from '../bridge/page_interface';
import {
  CARD_RADIUS, cardX, isRootCard, rowTop, textBoxLeft, textBoxWidth, textKey, type TextRef,
} from './card_geometry';
import type { PageScene } from './graph_scene';
import { ConnectorBundler } from './connector_bundles';
import { baseline, ELLIPSIS, FONT, PADDING_X, TextLayoutCache, type Measure } from './text_layout';
import type { ViewTransform } from '../input/view_math';

// The colours come from the engine, as lumatrove-convert's pictures use them too.
export {
  CARD_FILL, CONNECTOR_COLOUR, COUNT_COLOUR, HEADER_COLOUR, NAME_COLOUR, OUTLINE, ROOT_FILL, VALUE_COLOUR,
} from '../bridge/page_interface';
const MAX_CONNECTORS_PER_GAP = 4000;

/**
 * Below this many CSS pixels of font size no one reads the letters, and drawing them is most of a
 * zoomed-out frame; each text is drawn as a bar of its width where its letters would stand instead.
 */
export const SMALLEST_DRAWN_FONT = 5;
/** The bar covers the letters' middle band (in font sizes above the baseline) at this opacity. */
const MARK_TOP = 0.6;
const MARK_BOTTOM = 0.1;
const MARK_ALPHA = 0.55;

/** Whether texts are drawn as letters at this scale, or as bars. */
export function textsReadable(scale: number): boolean {
  return FONT_SIZE * scale >= SMALLEST_DRAWN_FONT;
}

/** The colour of a card text: its header, a name, a value, or the count of an array or object. */
export function textColour(scene: PageScene, ref: TextRef): string {
  if (ref.part === 'header') return HEADER_COLOUR;
  if (ref.part === 'name') return NAME_COLOUR;
  return scene.rowType(ref.row) === ROW_VALUE ? VALUE_COLOUR : COUNT_COLOUR;
}

export class TextLayouts {
  readonly header: TextLayoutCache;
  readonly name: TextLayoutCache;
  readonly value: TextLayoutCache;
  constructor(readonly measure: Measure) {
    this.header = new TextLayoutCache(CARD_WIDTH, false, measure);
    this.name = new TextLayoutCache(NAME_WIDTH, false, measure);
    this.value = new TextLayoutCache(NAME_WIDTH, true, measure);
  }
  of(ref: TextRef): TextLayoutCache {
    return ref.part === 'header' ? this.header : ref.part === 'name' ? this.name : this.value;
  }

  private advance = NaN;
  /**
   * Where a text's bar stands in its box, and its width, without measuring the text (the card font
   * sets every character in one advance): zoomed out, most texts on screen were never measured.
   */
  bar(ref: TextRef, text: string): { x: number; width: number } {
    if (Number.isNaN(this.advance)) this.advance = this.measure('0');
    const lf = text.indexOf('\n');
    let n = lf < 0 ? text.length : lf;
    while (n > 0 && text.charCodeAt(n - 1) === 32) n--;
    const room = textBoxWidth(ref.part) - 2 * PADDING_X;
    const width = Math.min(room, Math.max(n, lf < 0 ? 0 : ELLIPSIS.length) * this.advance);
    return { x: ref.part === 'value' ? PADDING_X + room - width : PADDING_X, width };
  }
}

/** Scene rectangle seen through the view, widened by margin scene units. */
export function visibleRect(view: ViewTransform, width: number, height: number, margin = 0) {
  return {
    left: -view.x / view.scale - margin,
    top: -view.y / view.scale - margin,
    right: (width - view.x) / view.scale + margin,
    bottom: (height - view.y) / view.scale + margin,
  };
}

export interface DrawStats {
  cards: number;
  texts: number;
  connectors: number;
}

interface TextOp {
  x: number;
  y: number;
  text: string;
  width: number;
}

export function drawScene(
  ctx: CanvasRenderingContext2D, dpr: number, width: number, height: number, view: ViewTransform,
  scene: PageScene, layouts: TextLayouts, hiddenKey: string | null,
): DrawStats {
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  const stats: DrawStats = { cards: 0, texts: 0, connectors: 0 };
  const a = scene.arrays;
  if (a.cardCount === 0) return stats;
  const s = view.scale;
  const r = visibleRect(view, width, height, 2);
  const dMin = Math.max(0, Math.ceil((r.left - CARD_WIDTH) / COLUMN_STEP));
  const dMax = Math.min(a.columnCount - 1, Math.floor(r.right / COLUMN_STEP));

  // Bodies, outlines inside the edge.
  const lw = s;
  const inset = lw / 2;
  const margin = 50; // pixels beyond the area where a clamped edge of a tall body may lie
  const bodies: number[] = [];
  for (let d = dMin; d <= dMax; d++) {
    const [lo, hi] = scene.cardsIn(d, r.top, r.bottom);
    for (let k = lo; k < hi; k++) bodies.push(a.columnCards[k]);
  }
  stats.cards = bodies.length;
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  // Each body is filled on its own: the browser fills one rounded rectangle quickly, but a path of many
  // slowly. The outlines (thin lines) are cheap as one path.
  for (const root of [true, false]) {
    const outline = new Path2D();
    let any = false;
    for (const id of bodies) {
      if (isRootCard(a, id) !== root) continue;
      if (!any) ctx.fillStyle = root ? ROOT_FILL : CARD_FILL;
      any = true;
      const x0 = view.x + cardX(a, id) * s;
      const top = view.y + rowTop(a, id, 0) * s;
      const bottom = top + ROW_HEIGHT * a.rowCount[id] * s;
      const y0 = Math.max(top, -margin);
      const y1 = Math.min(bottom, height + margin);
      const w = CARD_WIDTH * s;
      const body = new Path2D();
      roundRect(body, x0, y0, w, y1 - y0, CARD_RADIUS * s);
      ctx.fill(body);
      roundRect(outline, x0 + inset, y0 + inset, w - lw, y1 - y0 - lw, Math.max(0, CARD_RADIUS * s - inset));
    }
    if (!any) continue;
    ctx.strokeStyle = OUTLINE;
    ctx.lineWidth = lw;
    ctx.stroke(outline);
  }

  // Connectors: one path of lines, and areas where neighbours lie within half a pixel (half a line's
  // width, for lines thinner than a pixel), each filled at once: a gap crossed by thousands costs a
  // few path calls.
  const lines = new Path2D();
  ctx.fillStyle = CONNECTOR_COLOUR;
  const bundler = new ConnectorBundler(lines, (area) => ctx.fill(area), (0.5 * Math.min(1, s * dpr)) / dpr, () => new Path2D());
  const cMin = Math.max(1, Math.ceil(r.left / COLUMN_STEP));
  const cMax = Math.min(a.columnCount - 1, Math.floor((r.right + COLUMN_GAP) / COLUMN_STEP));
  // Clip to a band around the area so coordinates stay small.
  const bandTop = -10;
  const bandBottom = height + 10;
  const clip = (y: number) => Math.min(bandBottom, Math.max(bandTop, y));
  for (let d = cMin; d <= cMax; d++) {
    const [lo, hi] = scene.connectorsIn(d, r.top, r.bottom);
    // Thousands of connectors crossing one gap on screen fill it; beyond that many, every
    // step-th one (and the last) is drawn, so the frame's cost stays bounded.
    const step = Math.max(1, Math.ceil((hi - lo) / MAX_CONNECTORS_PER_GAP));
    const xa = view.x + (COLUMN_STEP * d - COLUMN_GAP) * s;
    const xb = view.x + COLUMN_STEP * d * s;
    for (let k = lo; k < hi; k = k + step < hi || k === hi - 1 ? k + step : hi - 1) {
      const id = a.columnCards[k];
      let ya = view.y + a.connectorFromY[id] * s;
      let yb = view.y + a.connectorToY[id] * s;
      let x1 = xa;
      let x2 = xb;
      if ((ya < bandTop && yb < bandTop) || (ya > bandBottom && yb > bandBottom)) continue;
      if (ya !== yb) {
        const ca = clip(ya);
        const cb = clip(yb);
        x1 = xa + ((ca - ya) / (yb - ya)) * (xb - xa);
        x2 = xa + ((cb - ya) / (yb - ya)) * (xb - xa);
        ya = ca;
        yb = cb;
      }
      bundler.add(x1, ya, x2, yb);
    }
    bundler.flush();
  }
  stats.connectors = bundler.connectors;
  if (bundler.connectors) {
    ctx.strokeStyle = CONNECTOR_COLOUR;
    ctx.lineWidth = s;
    ctx.lineCap = 'butt';
    ctx.stroke(lines);
  }

  // Texts, grouped by colour (drawn in this order); each drawn in its box's own coordinates at the view's scale.
  const readable = textsReadable(s);
  const groups = new Map<string, TextOp[]>([[HEADER_COLOUR, []], [NAME_COLOUR, []], [VALUE_COLOUR, []], [COUNT_COLOUR, []]]);
  const ref: TextRef = { part: 'header', card: 0, row: 0 };
  for (const id of bodies) {
    const x0 = view.x + cardX(a, id) * s;
    const cardTop = a.y[id];
    if (cardTop + ROW_HEIGHT >= r.top && cardTop <= r.bottom) {
      ref.part = 'header';
      ref.card = id;
      push(ref, x0, view.y + cardTop * s);
    }
    const rows = a.rowCount[id];
    const first = Math.max(0, Math.floor((r.top - cardTop) / ROW_HEIGHT) - 1);
    const last = Math.min(rows - 1, Math.floor((r.bottom - cardTop) / ROW_HEIGHT));
    const rowStart = a.rowStart[id];
    for (let i = first; i <= last; i++) {
      const y0 = view.y + rowTop(a, id, i) * s;
      ref.card = id;
      ref.row = rowStart + i;
      ref.part = 'name';
      push(ref, x0, y0);
      ref.part = 'value';
      push(ref, x0 + textBoxLeft('value') * s, y0);
    }
  }
  const textBaseline = baseline();
  if (readable) {
    ctx.font = FONT;
    ctx.textBaseline = 'alphabetic';
    ctx.textAlign = 'left';
    for (const [colour, ops] of groups) {
      if (!ops.length) continue;
      ctx.fillStyle = colour;
      for (const op of ops) {
        ctx.setTransform(dpr * s, 0, 0, dpr * s, dpr * op.x, dpr * op.y);
        ctx.fillText(op.text, 0, textBaseline);
      }
      stats.texts += ops.length;
    }
  } else {
    // Rectangles, each its own call: the browser fills them far faster than a path of many.
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.globalAlpha = MARK_ALPHA;
    const top = (textBaseline - MARK_TOP * FONT_SIZE) * s;
    const barHeight = (MARK_TOP - MARK_BOTTOM) * FONT_SIZE * s;
    for (const [colour, ops] of groups) {
      if (!ops.length) continue;
      ctx.fillStyle = colour;
      for (const op of ops) ctx.fillRect(op.x, op.y + top, op.width * s, barHeight);
      stats.texts += ops.length;
    }
    ctx.globalAlpha = 1;
  }
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  return stats;

  function push(tr: TextRef, bx: number, by: number) {
    const text = scene.text(tr);
    if (!text.length) return;
    if (hiddenKey !== null && textKey(tr) === hiddenKey) return;
    if (!readable) {
      const bar = layouts.bar(tr, text);
      if (bar.width > 0) groups.get(textColour(scene, tr))!.push({ x: bx + bar.x * s, y: by, text, width: bar.width });
      return;
    }
    const layout = layouts.of(tr).get(text);
    if (!layout.draw.length) return;
    groups.get(textColour(scene, tr))!.push({ x: bx + layout.x * s, y: by, text: layout.draw, width: layout.width });
  }
}

function roundRect(path: Path2D, x: number, y: number, w: number, h: number, radius: number): void {
  if (w <= 0 || h <= 0) return;
  const r = Math.min(radius, w / 2, h / 2);
  path.moveTo(x + r, y);
  path.arcTo(x + w, y, x + w, y + h, r);
  path.arcTo(x + w, y + h, x, y + h, r);
  path.arcTo(x, y + h, x, y, r);
  path.arcTo(x, y, x + w, y, r);
  path.closePath();
}
