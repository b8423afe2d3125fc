// The page's side of a scene: geometry queries over the engine's card arrays (visible cards per
// column by binary search on y, connectors by their sorted y ranges), row texts fetched on demand
// in chunks, and the texts edited in place (which live only until the next rebuild).
import {
  buildScene, cardPathText, clearEngineScene, findCardId, readRows, sceneArrays, ROW_VALUE,
  type SceneArrays,
} from '../engine/scene';

export const CARD_WIDTH = 400;
export const ROW_HEIGHT = 30;
export const COLUMN_GAP = 80;
export const CARD_GAP = 50;
export const COLUMN_STEP = CARD_WIDTH + COLUMN_GAP;
export const NAME_WIDTH = CARD_WIDTH / 2;

export type TextPart = 'header' | 'name' | 'value';

/** One card text: the header of a card, or the name or value of a row (row: global row index). */
export interface TextRef {
  part: TextPart;
  card: number;
  row: number;
}

export function textKey(ref: TextRef): string {
  return ref.part === 'header' ? `h${ref.card}` : `${ref.part === 'name' ? 'n' : 'v'}${ref.row}`;
}

const CHUNK = 128;

/** Start y of the connector that leads to card id: the middle of its parent row's right edge. */
export function anchorYOf(a: SceneArrays, id: number): number {
  return a.y[a.parent[id]] + ROW_HEIGHT * (a.parentRow[id] + 1) + ROW_HEIGHT / 2;
}

/** End y of that connector: the middle of the card body's left edge. */
export function connectorEndYOf(a: SceneArrays, id: number): number {
  return a.y[id] + ROW_HEIGHT + (ROW_HEIGHT * a.rowCount[id]) / 2;
}

interface RowChunk {
  types: Uint8Array;
  names: string[];
  values: string[];
}

export class PageScene {
  private chunks = new Map<number, RowChunk>();
  private headers = new Map<number, string>();
  readonly edits = new Map<string, string>();
  /** Bumped on every rebuild; lets holders of text references notice that theirs are gone. */
  generation = 0;

  get a(): SceneArrays {
    return sceneArrays();
  }

  rebuild(text: string, enhanced: boolean): void {
    this.dropTexts();
    buildScene(text, enhanced);
  }

  clear(): void {
    this.dropTexts();
    clearEngineScene();
  }

  private dropTexts(): void {
    this.generation++;
    this.chunks.clear();
    this.headers.clear();
    this.edits.clear();
  }

  cardCount(): number {
    return this.a.cardCount;
  }

  cardX(id: number): number {
    return COLUMN_STEP * this.a.depth[id];
  }

  cardHeight(id: number): number {
    return ROW_HEIGHT * (this.a.rowCount[id] + 1);
  }

  private chunk(row: number): RowChunk {
    const index = Math.floor(row / CHUNK);
    let chunk = this.chunks.get(index);
    if (!chunk) {
      if (this.chunks.size > 4096) this.chunks.clear();
      const first = index * CHUNK;
      chunk = readRows(first, Math.min(CHUNK, this.a.rowTotal - first));
      this.chunks.set(index, chunk);
    }
    return chunk;
  }

  rowType(row: number): number {
    return this.chunk(row).types[row % CHUNK];
  }

  /** The text shown now: the engine's, or the in-place edit made since the last rebuild. */
  text(ref: TextRef): string {
    if (this.edits.size) {
      const edited = this.edits.get(textKey(ref));
      if (edited !== undefined) return edited;
    }
    return this.originalText(ref);
  }

  originalText(ref: TextRef): string {
    if (ref.part === 'header') return this.cardPath(ref.card);
    const chunk = this.chunk(ref.row);
    return ref.part === 'name' ? chunk.names[ref.row % CHUNK] : chunk.values[ref.row % CHUNK];
  }

  isEditable(ref: TextRef): boolean {
    return ref.part !== 'value' || this.rowType(ref.row) === ROW_VALUE;
  }

  cardPath(id: number): string {
    let path = this.headers.get(id);
    if (path === undefined) {
      if (this.headers.size > 20000) this.headers.clear();
      path = cardPathText(id);
      this.headers.set(id, path);
    }
    return path;
  }

  findCard(path: string): number {
    return this.a.cardCount ? findCardId(path) : -1;
  }

  /** Range [lo, hi) of positions in column d whose cards reach into scene rows [top, bottom]. */
  cardsIn(d: number, top: number, bottom: number): [number, number] {
    const a = this.a;
    if (d < 0 || d >= a.columnCount) return [0, 0];
    const start = a.columnStart[d];
    const end = a.columnStart[d + 1];
    const cards = a.columnCards;
    // Cards whose bottom is at or below top, up to the first card starting below bottom.
    const first = firstWhere(start, end, (i) => a.y[cards[i]] + ROW_HEIGHT * (a.rowCount[cards[i]] + 1) >= top);
    return [first, firstWhere(first, end, (i) => a.y[cards[i]] > bottom)];
  }

  anchorY(id: number): number {
    return anchorYOf(this.a, id);
  }

  connectorEndY(id: number): number {
    return connectorEndYOf(this.a, id);
  }

  /**
   * Range [lo, hi) of positions in column d (d >= 1) whose incoming connectors span some y in
   * [top, bottom]. Both ends of the connectors rise with the position in the column (children keep
   * the pre-order of their parents), so their lower and upper ends are sorted and the range is one run.
   */
  connectorsIn(d: number, top: number, bottom: number): [number, number] {
    const a = this.a;
    if (d < 1 || d >= a.columnCount) return [0, 0];
    const start = a.columnStart[d];
    const end = a.columnStart[d + 1];
    const cards = a.columnCards;
    const first = firstWhere(start, end, (i) => Math.max(anchorYOf(a, cards[i]), connectorEndYOf(a, cards[i])) >= top);
    return [first, firstWhere(first, end, (i) => Math.min(anchorYOf(a, cards[i]), connectorEndYOf(a, cards[i])) > bottom)];
  }
}

/** The first position in [lo, hi) where `holds` is true, for a condition that stays true once it is. */
function firstWhere(lo: number, hi: number, holds: (i: number) => boolean): number {
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (holds(mid)) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}
