// The page's side of a scene: geometry queries over the engine's card arrays (visible cards per
// column by binary search on y, connectors by their sorted y ranges), row texts fetched on demand
// in chunks, and the texts edited in place (which live only until the next rebuild).
import { buildScene, cardPathText, findCardId, readRows, sceneArrays, type SceneArrays } from '../bridge/scene';
import { ROW_VALUE } from '../bridge/page_interface';
import { cardHeight, textKey, type TextRef } from './card_geometry';

const CHUNK = 128;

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

  /** The engine's card arrays for the current scene. */
  get arrays(): SceneArrays {
    return sceneArrays();
  }

  rebuild(text: string, enhanced: boolean): void {
    this.dropTexts();
    buildScene(text, enhanced);
  }

  private dropTexts(): void {
    this.generation++;
    this.chunks.clear();
    this.headers.clear();
    this.edits.clear();
  }

  cardCount(): number {
    return this.arrays.cardCount;
  }

  private chunk(row: number): RowChunk {
    const index = Math.floor(row / CHUNK);
    let chunk = this.chunks.get(index);
    if (!chunk) {
      if (this.chunks.size > 4096) this.chunks.clear();
      const first = index * CHUNK;
      chunk = readRows(first, Math.min(CHUNK, this.arrays.rowTotal - first));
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
    return this.arrays.cardCount ? findCardId(path) : -1;
  }

  /** Range [lo, hi) of positions in column d whose cards reach into scene rows [top, bottom]. */
  cardsIn(d: number, top: number, bottom: number): [number, number] {
    const a = this.arrays;
    if (d < 0 || d >= a.columnCount) return [0, 0];
    const start = a.columnStart[d];
    const end = a.columnStart[d + 1];
    const cards = a.columnCards;
    // Cards whose bottom is at or below top, up to the first card starting below bottom.
    const first = firstWhere(start, end, (i) => a.y[cards[i]] + cardHeight(a, cards[i]) >= top);
    return [first, firstWhere(first, end, (i) => a.y[cards[i]] > bottom)];
  }

  /** Start y of the connector into card id (the middle of its parent row's right edge). */
  anchorY(id: number): number {
    return this.arrays.connectorFromY[id];
  }

  /** End y of that connector (the middle of the card body's left edge). */
  connectorEndY(id: number): number {
    return this.arrays.connectorToY[id];
  }

  /**
   * Range [lo, hi) of positions in column d (d >= 1) whose incoming connectors span some y in
   * [top, bottom]. Both ends of the connectors rise with the position in the column (children keep
   * the pre-order of their parents), so their lower and upper ends are sorted and the range is one run.
   */
  connectorsIn(d: number, top: number, bottom: number): [number, number] {
    const a = this.arrays;
    if (d < 1 || d >= a.columnCount) return [0, 0];
    const start = a.columnStart[d];
    const end = a.columnStart[d + 1];
    const cards = a.columnCards;
    const from = a.connectorFromY;
    const to = a.connectorToY;
    const first = firstWhere(start, end, (i) => Math.max(from[cards[i]], to[cards[i]]) >= top);
    return [first, firstWhere(first, end, (i) => Math.min(from[cards[i]], to[cards[i]]) > bottom)];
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
