// Where a card and its texts stand, in scene units, from the engine's card arrays and the layout
// constants the engine describes (page_interface): drawing, hit testing, in-place editing and the
// test hook all measure cards here.
import { CARD_WIDTH, COLUMN_STEP, NAME_WIDTH, ROW_HEIGHT } from '../bridge/page_interface';
import type { SceneArrays } from '../bridge/scene';

/** Corner radius of a card body. */
export const CARD_RADIUS = 8;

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

/** Left edge of a card. */
export function cardX(a: SceneArrays, id: number): number {
  return COLUMN_STEP * a.depth[id];
}

/** Height of a card, its header row included. */
export function cardHeight(a: SceneArrays, id: number): number {
  return ROW_HEIGHT * (a.rowCount[id] + 1);
}

/** Top of row i of a card (i = -1 is the header row, above the body). */
export function rowTop(a: SceneArrays, id: number, i: number): number {
  return a.y[id] + (i + 1) * ROW_HEIGHT;
}

/** The root card: card 0 when it has no parent, drawn in the root colour and reached by no connector. */
export function isRootCard(a: SceneArrays, id: number): boolean {
  return id === 0 && a.parent[0] < 0;
}

/** Left of a text's box within its card: values stand in the right half. */
export function textBoxLeft(part: TextPart): number {
  return part === 'value' ? NAME_WIDTH : 0;
}

/** Width of a text's box: the header spans the card, a name or value half of it. */
export function textBoxWidth(part: TextPart): number {
  return part === 'header' ? CARD_WIDTH : NAME_WIDTH;
}

/** Top-left of a text's box. */
export function textBoxOrigin(a: SceneArrays, ref: TextRef): { x: number; y: number } {
  const row = ref.part === 'header' ? -1 : ref.row - a.rowStart[ref.card];
  return { x: cardX(a, ref.card) + textBoxLeft(ref.part), y: rowTop(a, ref.card, row) };
}
