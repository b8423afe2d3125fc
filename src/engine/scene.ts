// Reads the scene the engine lays out (src/engine/scene_exports.cpp). Card arrays stay in wasm
// memory and are viewed in place; the views are made again whenever the memory has grown (which
// detaches the old buffer). Row texts and card paths are copied out only when asked for.
import { engineExports, readUtf16, takeResult, withText, type EngineExports } from './engine';

export const ROW_VALUE = 0;
export const ROW_ARRAY = 1;
export const ROW_OBJECT = 2;

/** Card arrays, indexed by card id (depth-first pre-order; card 0 is the root card when there is one). */
export interface SceneArrays {
  cardCount: number;
  rowTotal: number;
  columnCount: number;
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
}

export interface RowTexts {
  types: Uint8Array;
  names: string[];
  values: string[];
}

type SceneFns = EngineExports & {
  lt_scene_build(ptr: number, len: number, enhanced: number): number;
  lt_scene_build_utf8(ptr: number, len: number, enhanced: number): number;
  lt_scene_log_count(): number;
  lt_scene_log_level(i: number): number;
  lt_scene_log_ptr(i: number): number;
  lt_scene_log_len(i: number): number;
  lt_scene_log_clear(): void;
  lt_scene_clear(): void;
  lt_scene_header(): number;
  lt_scene_rows(first: number, count: number): void;
  lt_scene_card_path(id: number): void;
  lt_scene_find(ptr: number, len: number): number;
};

const fns = (): SceneFns => engineExports() as SceneFns;

let header: Int32Array | null = null;
let viewBuffer: ArrayBufferLike | null = null;
let arrays: SceneArrays = emptyArrays();

function emptyArrays(): SceneArrays {
  const i = new Int32Array(0);
  return {
    cardCount: 0, rowTotal: 0, columnCount: 0, depth: i, y: new Float64Array(0), rowStart: i, rowCount: i,
    parent: i, parentRow: i, sceneIndex: i, order: i, columnStart: new Int32Array(1), columnCards: i,
  };
}

function makeViews(): void {
  const e = fns();
  const buffer = e.memory.buffer;
  const h = new Int32Array(buffer, e.lt_scene_header(), 16);
  header = h;
  viewBuffer = buffer;
  const n = h[0];
  const columns = h[2];
  const i32 = (ptr: number, len: number) => (len > 0 ? new Int32Array(buffer, ptr, len) : new Int32Array(0));
  arrays = {
    cardCount: n,
    rowTotal: h[1],
    columnCount: columns,
    depth: i32(h[3], n),
    y: n > 0 ? new Float64Array(buffer, h[4], n) : new Float64Array(0),
    rowStart: i32(h[5], n),
    rowCount: i32(h[6], n),
    parent: i32(h[7], n),
    parentRow: i32(h[8], n),
    sceneIndex: i32(h[9], n),
    order: i32(h[10], n),
    columnStart: columns > 0 ? i32(h[11], columns + 1) : new Int32Array(1),
    columnCards: i32(h[12], n),
  };
}

/** The current scene's arrays; cheap when the memory has not grown since the last call. */
export function sceneArrays(): SceneArrays {
  if (header === null || viewBuffer !== fns().memory.buffer) makeViews();
  return arrays;
}

const LONE_SURROGATE = /[\uD800-\uDFFF]/u;
const isWellFormed = (text: string): boolean => {
  const native = (text as { isWellFormed?: () => boolean }).isWellFormed;
  return native ? native.call(text) : !LONE_SURROGATE.test(text);
};
const utf8Encoder = new TextEncoder();
const utf8Decoder = new TextDecoder('utf-8');

/**
 * Lays out the whole text in one engine call (the old scene is freed first), then writes the
 * call's log to the console. A text without lone surrogates crosses as UTF-8 encoded natively,
 * which is much faster than copying code units one by one; any other text crosses as code units.
 */
export function buildScene(text: string, enhanced: boolean): SceneArrays {
  const e = fns();
  const flag = enhanced ? 1 : 0;
  if (text.length > 0 && isWellFormed(text)) {
    // One byte a unit fits a text of ASCII; only other texts need the room for three.
    let capacity = text.length;
    let ptr = e.lt_alloc(capacity);
    let { read, written } = utf8Encoder.encodeInto(text, new Uint8Array(e.memory.buffer, ptr, capacity));
    if (read < text.length) {
      e.lt_free(ptr);
      capacity = text.length * 3;
      ptr = e.lt_alloc(capacity);
      ({ read, written } = utf8Encoder.encodeInto(text, new Uint8Array(e.memory.buffer, ptr, capacity)));
    }
    try {
      e.lt_scene_build_utf8(ptr, written, flag);
    } finally {
      e.lt_free(ptr);
    }
  } else {
    withText(text, (ptr, len) => e.lt_scene_build(ptr, len, flag));
  }
  writeLog(e);
  makeViews();
  return arrays;
}

/** One console call per run of lines of one level, in the order the engine wrote them. */
function writeLog(e: SceneFns): void {
  const n = e.lt_scene_log_count();
  for (let i = 0; i < n; i++) {
    const level = e.lt_scene_log_level(i);
    const bytes = new Uint8Array(e.memory.buffer, e.lt_scene_log_ptr(i), e.lt_scene_log_len(i));
    const text = utf8Decoder.decode(bytes);
    if (level === 0) console.info(text);
    else if (level === 1) console.warn(text);
    else console.error(text);
  }
  e.lt_scene_log_clear();
}

export function clearEngineScene(): void {
  fns().lt_scene_clear();
  makeViews();
}

/** Texts and types of rows [first, first + count). */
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
