// The document's one crossing into the engine per editor update. The language choice stages the
// new document while the transaction is built, and the staging answers both language tests; the
// scene build of the same update then reads the staged copy instead of copying the text again. The
// stage serves one update only: the build releases it, and any other text is staged anew.
//
// The editor keeps its text as a tree of small chunks of lines; they are written into the engine's
// memory one by one, so no string of the whole document is ever made on the page.
import { engineExports } from './engine';
import { pageInterface } from './page_interface';

/**
 * A document as the editor keeps it: a tree whose leaves hold a few whole lines each (the shape of
 * the editor's Text). Consecutive leaves are separated by one line break.
 */
export interface ChunkedText {
  readonly length: number;
  readonly children: readonly ChunkedText[] | null;
  sliceString(from: number, to?: number): string;
}

/** A text to cross: a plain string, or the editor's document. */
export type DocumentText = string | ChunkedText;

type CrossingFns = {
  lt_text_bytes(capacity: number): number;
  lt_text_stage_utf8(len: number): number;
  lt_text_units(len: number): number;
  lt_text_stage_units(): number;
};

let stagedText: DocumentText | null = null;
let stagedTests = 0;

const LONE_SURROGATE = /[\uD800-\uDFFF]/u;
const isWellFormed = (text: string): boolean => {
  const native = (text as { isWellFormed?: () => boolean }).isWellFormed;
  return native ? native.call(text) : !LONE_SURROGATE.test(text);
};
const utf8Encoder = new TextEncoder();
const NEWLINE = 10;

/** Calls visit with each chunk of the text in order, each but the first after one line break. */
function forEachChunk(text: DocumentText, visit: (chunk: string, first: boolean) => boolean): boolean {
  if (typeof text === 'string') return visit(text, true);
  let first = true;
  const walk = (node: ChunkedText): boolean => {
    if (node.children === null) {
      const ok = visit(node.sliceString(0), first);
      first = false;
      return ok;
    }
    for (const child of node.children) if (!walk(child)) return false;
    return true;
  };
  return walk(text);
}

const TOO_SMALL = -1;
const LONE = -2;

/**
 * Writes the text as UTF-8 into an engine buffer of `capacity` bytes; returns the bytes written,
 * TOO_SMALL when the text did not fit, or LONE when it holds a lone surrogate (which UTF-8 cannot carry).
 */
function encodeUtf8(e: CrossingFns & { memory: WebAssembly.Memory }, text: DocumentText, capacity: number): number {
  // The buffer is asked for before the memory is viewed: asking may grow (and detach) it.
  const ptr = e.lt_text_bytes(capacity);
  const bytes = new Uint8Array(e.memory.buffer, ptr, capacity);
  let at = 0;
  let failure = TOO_SMALL;
  const fits = forEachChunk(text, (chunk, first) => {
    if (!first) {
      if (at >= capacity) return false;
      bytes[at++] = NEWLINE;
    }
    if (!isWellFormed(chunk)) {
      failure = LONE;
      return false;
    }
    const { read, written } = utf8Encoder.encodeInto(chunk, at === 0 ? bytes : bytes.subarray(at));
    at += written;
    return read === chunk.length;
  });
  return fits ? at : failure;
}

/**
 * Copies the text into the engine, unless it is the text already staged. A text without lone
 * surrogates crosses as UTF-8 encoded natively, much faster than copying code units one by one;
 * any other text crosses as code units.
 */
export function stageText(text: DocumentText): void {
  if (stagedText !== null && stagedText === text) return;
  const e = engineExports() as unknown as CrossingFns & { memory: WebAssembly.Memory };
  // One byte a unit fits a text of ASCII; only other texts need the room for three.
  let written = text.length > 0 ? encodeUtf8(e, text, text.length) : LONE;
  if (written === TOO_SMALL) written = encodeUtf8(e, text, text.length * 3);
  if (written >= 0) {
    stagedTests = e.lt_text_stage_utf8(written);
  } else {
    const ptr = e.lt_text_units(text.length);
    const units = new Uint16Array(e.memory.buffer, ptr, text.length);
    let at = 0;
    forEachChunk(text, (chunk, first) => {
      if (!first) units[at++] = NEWLINE;
      for (let i = 0; i < chunk.length; i++) units[at++] = chunk.charCodeAt(i);
      return true;
    });
    stagedTests = e.lt_text_stage_units();
  }
  stagedText = text;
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
