// One-line layout of a card text: the first line only, trailing spaces dropped, right alignment
// only when the line fits, and "..." after the last character that ends left of the limit (the
// first character is never removed).
import { ROW_HEIGHT } from '../bridge/page_interface';

export const FONT_SIZE = 13;
export const PADDING_X = 10;
export const FONT_FAMILY = 'Consolas, monospace';
export const FONT = `${FONT_SIZE}px ${FONT_FAMILY}`;

/** First baseline below a text box's top: the letters sit in the middle of the card row. */
export function baseline(): number {
  return ROW_HEIGHT - (ROW_HEIGHT - 0.7 * FONT_SIZE) / 2;
}
export const ELLIPSIS = '...';

export interface TextLayout {
  /** What is drawn: the kept characters, then "..." when cut. Empty: nothing is drawn. */
  draw: string;
  /** Left end of the drawn line within the text box. */
  x: number;
  /** Width of the drawn line, "..." included. */
  width: number;
  cut: boolean;
}

export type Measure = (text: string) => number;

const EMPTY: TextLayout = { draw: '', x: 0, width: 0, cut: false };
// Longer lines are measured by this prefix first: it already overflows any card column.
const PREFIX = 1024;

export function layoutText(text: string, boxWidth: number, alignRight: boolean, measure: Measure): TextLayout {
  if (text.length === 0) return EMPTY;
  const left = PADDING_X;
  const right = boxWidth - PADDING_X;
  const contentWidth = right - left;
  const lf = text.indexOf('\n');
  let line = lf < 0 ? text : text.slice(0, lf);
  let end = line.length;
  while (end > 0 && line.charCodeAt(end - 1) === 32) end--;
  line = line.slice(0, end);
  let marked = lf >= 0;

  let width: number;
  if (line.length > PREFIX) {
    let cutAt = PREFIX;
    if (isHighSurrogate(line.charCodeAt(cutAt - 1))) cutAt--;
    const w = measure(line.slice(0, cutAt));
    if (w > contentWidth) {
      line = line.slice(0, cutAt);
      width = w;
      marked = true;
    } else {
      width = measure(line);
    }
  } else {
    width = line.length ? measure(line) : 0;
  }
  if (width > contentWidth) marked = true;
  const x = alignRight && width < contentWidth ? right - width : left;
  if (!marked) return line.length ? { draw: line, x, width, cut: false } : EMPTY;

  const ellipsis = measure(ELLIPSIS);
  const limit = right - ellipsis;
  if (line.length === 0) {
    // Nothing of the first line is left: "..." alone, where the line would start.
    return { draw: ELLIPSIS, x: alignRight ? right - ellipsis : left, width: ellipsis, cut: true };
  }
  if (x + width < limit) return { draw: line + ELLIPSIS, x, width: width + ellipsis, cut: true };

  // Largest prefix (whole code points, at least the first) whose end lies left of limit.
  const bounds = codePointEnds(line);
  let lo = 0;
  let hi = bounds.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (x + measure(line.slice(0, bounds[mid])) < limit) lo = mid;
    else hi = mid - 1;
  }
  let k = lo;
  while (k > 0 && line.charCodeAt(bounds[k] - 1) === 32) k--;
  const kept = line.slice(0, bounds[k]);
  const keptWidth = measure(kept);
  return { draw: kept + ELLIPSIS, x, width: keptWidth + ellipsis, cut: true };
}

function isHighSurrogate(unit: number): boolean {
  return unit >= 0xd800 && unit <= 0xdbff;
}

/** End offsets of the code points of line: ends[i] is the length of the first i + 1 characters. */
function codePointEnds(line: string): number[] {
  const ends: number[] = [];
  for (let i = 0; i < line.length; i++) {
    if (isHighSurrogate(line.charCodeAt(i)) && i + 1 < line.length) {
      const next = line.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) i++;
    }
    ends.push(i + 1);
  }
  return ends;
}

/** Layouts cached per text; the cache is emptied when it grows large. */
export class TextLayoutCache {
  private readonly map = new Map<string, TextLayout>();
  constructor(private readonly boxWidth: number, private readonly alignRight: boolean, private readonly measure: Measure) {}
  get(text: string): TextLayout {
    let layout = this.map.get(text);
    if (!layout) {
      if (this.map.size > 50000) this.map.clear();
      layout = layoutText(text, this.boxWidth, this.alignRight, this.measure);
      this.map.set(text, layout);
    }
    return layout;
  }
}

/** Advance widths at the card font, cached per text. */
export function makeMeasure(): Measure {
  const canvas = document.createElement('canvas');
  const ctx = canvas.getContext('2d')!;
  ctx.font = FONT;
  const cache = new Map<string, number>();
  return (text: string) => {
    let w = cache.get(text);
    if (w === undefined) {
      if (cache.size > 100000) cache.clear();
      w = ctx.measureText(text).width;
      cache.set(text, w);
    }
    return w;
  };
}
