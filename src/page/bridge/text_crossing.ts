// The document's one crossing into the engine per editor update. The update's crossing step
// (editor/document_crossing.ts) stages the new document while the transaction is built, and the
// staging answers both language tests; the scene build of the same update then reads the staged
// copy instead of copying the text again.
// The engine keeps the editor's document once the scene is built, so the next update crosses only
// its changes (a typed character moves the rest of the copy inside the engine, at memory speed);
// any other text is staged anew, and a plain string is released by the build.
//
// The editor keeps its text in lines; they are copied into the engine's memory unit by unit, so no
// string of the whole document is made on the page. In WebKit that loop is several times faster
// than joining the lines and encoding the result, and it lands the units where the engine reads
// them, with nothing to widen.
import { engineExports, renewEngineFor } from './engine';
import { pageInterface } from './page_interface';

type PieceCursor = { next(): { readonly done: boolean }; readonly value: string };

/** A document as the editor keeps it (the shape of the editor's Text): its pieces in order. */
export interface ChunkedText {
  readonly length: number;
  /** A cursor over the pieces (line contents and line breaks) that make up the text. */
  iter(): PieceCursor;
  /** The same over the units [from, to). */
  iterRange(from: number, to?: number): PieceCursor;
}

// Documents known to hold a flat string at some offset: a paste just made. Its lines in the document
// are slices of that string, and reading them one by one would first copy each out of it.
const flatParts = new WeakMap<ChunkedText, { from: number; text: string }>();

/** Tells the crossing that units [from, from + text.length) of doc are exactly text. */
export function knownPart(doc: ChunkedText, from: number, text: string): void {
  flatParts.set(doc, { from, text });
}

// A string the engine holds a copy of (a formatted paste it just returned), until the next staging.
let heldText: string | null = null;

/** Tells the crossing that the engine holds exactly `text` (see lt_result_release with hold). */
export function textHeld(text: string): void {
  heldText = text;
}

function isHeldWhole(doc: ChunkedText): boolean {
  const flat = flatParts.get(doc);
  return flat !== undefined && heldText !== null && flat.text === heldText && flat.from === 0 &&
    flat.text.length === doc.length;
}

/** A text to cross: a plain string, or the editor's document. */
export type DocumentText = string | ChunkedText;

/** Changes from one version of a document to the next, as the editor gives them. */
export interface TextChanges {
  /** Each change in document order: units [fromA, toA) of the old text became `inserted` at fromB. */
  iterChanges(f: (fromA: number, toA: number, fromB: number, toB: number, inserted: ChunkedText) => void): void;
}

type CrossingFns = {
  lt_text_bytes(capacity: number): number;
  lt_text_stage_utf8(len: number): number;
  lt_text_units(len: number): number;
  lt_text_stage_units(): number;
  lt_text_splice(at: number, removed: number, inserted: number): number;
  lt_text_units_from_held(at: number, len: number): number;
  lt_text_stage_held(): number;
  lt_result_drop_held(): void;
};

function dropHeld(e: CrossingFns): void {
  if (heldText === null) return;
  heldText = null;
  e.lt_result_drop_held();
}

// More changes than this in one update cross as a whole text: each change moves the copy's tail.
const MAX_SPLICES = 16;

let stagedText: DocumentText | null = null;
let stagedTests = 0;

const LONE_SURROGATE = /[\uD800-\uDFFF]/u;
const isWellFormed = (text: string): boolean => {
  const native = (text as { isWellFormed?: () => boolean }).isWellFormed;
  return native ? native.call(text) : !LONE_SURROGATE.test(text);
};
const utf8Encoder = new TextEncoder();

/**
 * Copies the text into the engine, unless it is the text already staged. A plain string without
 * lone surrogates crosses as UTF-8 encoded natively, in one call; the editor's document, and any
 * other text, crosses as code units.
 */
export function stageText(text: DocumentText): void {
  if (stagedText !== null && stagedText === text) return;
  if (renewEngineFor(text.length)) {
    stagedText = null;
    heldText = null;
  }
  const e = engineExports() as unknown as CrossingFns & { memory: WebAssembly.Memory };
  if (typeof text === 'string' && text.length > 0 && isWellFormed(text)) {
    // One byte a unit fits a text of ASCII; only other texts need the room for three.
    // The buffer is asked for before the memory is viewed: asking may grow (and detach) it.
    const encode = (capacity: number) => {
      const ptr = e.lt_text_bytes(capacity);
      return utf8Encoder.encodeInto(text, new Uint8Array(e.memory.buffer, ptr, capacity));
    };
    let { read, written } = encode(text.length);
    if (read < text.length) ({ written } = encode(text.length * 3));
    stagedTests = e.lt_text_stage_utf8(written);
  } else if (typeof text !== 'string' && isHeldWhole(text)) {
    // The document is exactly the held result (a formatted paste that replaced everything): it moves
    // over inside the engine, with the paste's reading.
    stagedTests = e.lt_text_stage_held();
    heldText = null;
  } else {
    const ptr = e.lt_text_units(text.length);
    const units = new Uint16Array(e.memory.buffer, ptr, text.length);
    let at = 0;
    if (typeof text === 'string') {
      for (let i = 0; i < text.length; i++) units[at++] = text.charCodeAt(i);
    } else {
      const copy = (piece: PieceCursor) => {
        while (!piece.next().done) {
          const s = piece.value;
          for (let i = 0; i < s.length; i++) units[at++] = s.charCodeAt(i);
        }
      };
      const flat = flatParts.get(text);
      if (flat && flat.from >= 0 && flat.from + flat.text.length <= text.length) {
        copy(text.iterRange(0, flat.from));
        const s = flat.text;
        if (s === heldText && e.lt_text_units_from_held(at, s.length)) at += s.length;
        else for (let i = 0; i < s.length; i++) units[at++] = s.charCodeAt(i);
        copy(text.iterRange(flat.from + s.length));
      } else {
        copy(text.iter());
      }
    }
    stagedTests = e.lt_text_stage_units();
  }
  dropHeld(e);
  stagedText = text;
}

/**
 * Stages `after`, the next version of `before` by `changes`. When the engine holds `before` (kept
 * by the last scene build), only the changes cross; otherwise the whole text does.
 */
export function stageChanges(before: DocumentText, after: DocumentText, changes: TextChanges): void {
  if (stagedText === null || stagedText !== before || typeof after === 'string' || flatParts.has(after) ||
      renewEngineFor(after.length)) {
    stageText(after);
    return;
  }
  let count = 0;
  changes.iterChanges(() => count++);
  if (count > MAX_SPLICES) {
    stageText(after);
    return;
  }
  const e = engineExports() as unknown as CrossingFns & { memory: WebAssembly.Memory };
  // The copy is neither text until the last change is in.
  stagedText = null;
  changes.iterChanges((fromA, toA, fromB, _toB, inserted) => {
    // Asked for before the memory is viewed: making room may grow (and detach) it.
    const ptr = e.lt_text_splice(fromB, toA - fromA, inserted.length);
    if (inserted.length === 0) return;
    const units = new Uint16Array(e.memory.buffer, ptr, inserted.length);
    let at = 0;
    const piece = inserted.iter();
    while (!piece.next().done) {
      const s = piece.value;
      for (let i = 0; i < s.length; i++) units[at++] = s.charCodeAt(i);
    }
  });
  stagedTests = e.lt_text_stage_units();
  dropHeld(e);
  stagedText = after;
}

/**
 * Tells the crossing that `same`, another document object, holds exactly the text of `doc`: when a
 * transaction's extender adds effects (a language switch), the editor makes the new document again
 * from the same changes. Without this the staged copy would be made a second time.
 */
export function sameText(doc: DocumentText, same: DocumentText): void {
  if (stagedText !== null && stagedText === doc) stagedText = same;
}

/** Called once the engine has consumed (and released) the staged text. */
export function stageConsumed(): void {
  stagedText = null;
}

export function isJsonText(text: DocumentText): boolean {
  stageText(text);
  return (stagedTests & pageInterface().textTests.json) !== 0;
}

export function isXmlText(text: DocumentText): boolean {
  stageText(text);
  return (stagedTests & pageInterface().textTests.xml) !== 0;
}
