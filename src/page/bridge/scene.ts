// Reads the scene the engine lays out (src/engine/wasm/scene_exports.cpp). Card arrays stay in wasm
// memory and are viewed in place through the named fields of the scene header; the views are made
// again whenever the memory has grown (which detaches the old buffer). Row texts and card paths are
// copied out only when asked for.
import { engineExports, readUtf16, takeResult, withText, writeLogBatch, type EngineExports } from './engine';
import { kindName, pageInterface, readHeader, type ContentKindName } from './page_interface';
import { stageConsumed, stageText, type DocumentText } from './text_crossing';

/** Card arrays, indexed by card id (depth-first pre-order; card 0 is the root card when there is one). */
export interface SceneArrays {
  cardCount: number;
  rowTotal: number;
  columnCount: number;
  /** The kind of the text the scene was built from. */
  kind: ContentKindName;
  depth: Int32Array;
  y: Float64Array;
  rowStart: Int32Array;
  rowCount: Int32Array;
  parent: Int32Array;
  parentRow: Int32Array;
  sceneIndex: Int32Array;
  /** Scene order (post-order): card ids. */
  order: Int32Array;
  /** Column d holds columnCards[columnStart[d] .. columnStart[d + 1]), top to bottom. */
  columnStart: Int32Array;
  columnCards: Int32Array;
  /** The connector into a card runs from its parent's right edge at connectorFromY to its left edge at connectorToY. */
  connectorFromY: Float64Array;
  connectorToY: Float64Array;
}

export interface RowTexts {
  types: Uint8Array;
  names: string[];
  values: string[];
}

type SceneFns = EngineExports & {
  lt_scene_build(enhanced: number, keepText: number): number;
  lt_scene_header(): number;
  lt_scene_rows(first: number, count: number): void;
  lt_scene_card_path(id: number): void;
  lt_scene_find(ptr: number, len: number): number;
  lt_scene_json(): void;
};

const fns = (): SceneFns => engineExports() as SceneFns;

let viewBuffer: ArrayBufferLike | null = null;
let arrays: SceneArrays | null = null;

function makeViews(): SceneArrays {
  const e = fns();
  const fields = pageInterface().sceneHeader;
  const buffer = e.memory.buffer;
  const read = readHeader(buffer, e.lt_scene_header(), fields);
  const made = { ...read, kind: kindName(read.kind as number) } as unknown as SceneArrays;
  // An empty scene has no columns; the column ranges still need their one starting entry.
  if (made.columnStart.length === 0) made.columnStart = new Int32Array(1);
  arrays = made;
  viewBuffer = buffer;
  return made;
}

/** The current scene's arrays; cheap when the memory has not grown since the last call. */
export function sceneArrays(): SceneArrays {
  if (arrays === null || viewBuffer !== fns().memory.buffer) return makeViews();
  return arrays;
}

/**
 * Lays out the whole text in one engine call (the old scene is freed first), from the copy the
 * update's crossing staged when there is one; then writes the call's log. The
 * editor's document stays staged for its next update to change; a plain string is released.
 */
export function buildScene(text: DocumentText, enhanced: boolean): SceneArrays {
  stageText(text);
  // Only now: staging may have put a fresh engine instance in place.
  const e = fns();
  const keep = typeof text !== 'string';
  let built = false;
  try {
    e.lt_scene_build(enhanced ? 1 : 0, keep ? 1 : 0);
    built = true;
  } finally {
    if (!keep || !built) stageConsumed();
  }
  writeLogBatch();
  return makeViews();
}

/** Texts and type codes of rows [first, first + count). */
export function readRows(first: number, count: number): RowTexts {
  const e = fns();
  e.lt_scene_rows(first, count);
  const len = e.lt_result_len();
  const units = new Uint16Array(e.memory.buffer, e.lt_result_ptr(), len);
  const types = new Uint8Array(count);
  const names: string[] = [];
  const values: string[] = [];
  let p = 0;
  const ptr = e.lt_result_ptr();
  for (let r = 0; r < count && p < len; r++) {
    types[r] = units[p++];
    const nameLen = units[p] * 65536 + units[p + 1];
    p += 2;
    names.push(text(e, ptr, units, p, nameLen));
    p += nameLen;
    const valueLen = units[p] * 65536 + units[p + 1];
    p += 2;
    values.push(text(e, ptr, units, p, valueLen));
    p += valueLen;
  }
  return { types, names, values };
}

function text(e: EngineExports, base: number, units: Uint16Array, at: number, len: number): string {
  if (len <= 64) {
    let s = '';
    for (let i = at; i < at + len; i++) s += String.fromCharCode(units[i]);
    return s;
  }
  return readUtf16(e, base + at * 2, len);
}

export function cardPathText(id: number): string {
  fns().lt_scene_card_path(id);
  return takeResult();
}

/** The first card in scene order whose CardPath is exactly path, or -1. */
export function findCardId(path: string): number {
  const e = fns();
  return withText(path, (ptr, len) => e.lt_scene_find(ptr, len));
}

/** The engine's own account of the scene (as the command-line tool prints it), parsed. */
export function sceneNodes(): unknown[] {
  fns().lt_scene_json();
  return JSON.parse(takeResult()) as unknown[];
}
