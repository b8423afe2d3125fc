// The document's one crossing into the engine per editor update. The language choice stages the
// new text while the transaction is built, and the staging answers both language tests; the scene
// build of the same update then reads the staged copy instead of copying the text again. The stage
// serves one update only: the build releases it, and any other text is staged anew.
import { engineExports } from './engine';
import { pageInterface } from './page_interface';

type CrossingFns = {
  lt_text_bytes(capacity: number): number;
  lt_text_stage_utf8(len: number): number;
  lt_text_units(len: number): number;
  lt_text_stage_units(): number;
};

let stagedText: string | null = null;
let stagedTests = 0;

const LONE_SURROGATE = /[\uD800-\uDFFF]/u;
const isWellFormed = (text: string): boolean => {
  const native = (text as { isWellFormed?: () => boolean }).isWellFormed;
  return native ? native.call(text) : !LONE_SURROGATE.test(text);
};
const utf8Encoder = new TextEncoder();

/**
 * Copies the text into the engine, unless it is the text already staged. A text without lone
 * surrogates crosses as UTF-8 encoded natively, much faster than copying code units one by one;
 * any other text crosses as code units.
 */
export function stageText(text: string): void {
  if (stagedText !== null && stagedText === text) return;
  const e = engineExports() as unknown as CrossingFns & { memory: WebAssembly.Memory };
  if (text.length > 0 && isWellFormed(text)) {
    // One byte a unit fits a text of ASCII; only other texts need the room for three.
    // The buffer is asked for before the memory is viewed: asking may grow (and detach) it.
    const encode = (capacity: number) => {
      const ptr = e.lt_text_bytes(capacity);
      return utf8Encoder.encodeInto(text, new Uint8Array(e.memory.buffer, ptr, capacity));
    };
    let { read, written } = encode(text.length);
    if (read < text.length) ({ written } = encode(text.length * 3));
    stagedTests = e.lt_text_stage_utf8(written);
  } else {
    const ptr = e.lt_text_units(text.length);
    const units = new Uint16Array(e.memory.buffer, ptr, text.length);
    for (let i = 0; i < text.length; i++) units[i] = text.charCodeAt(i);
    stagedTests = e.lt_text_stage_units();
  }
  stagedText = text;
}

/** Called once the engine has consumed (and released) the staged text. */
export function stageConsumed(): void {
  stagedText = null;
}

export function isJsonText(text: string): boolean {
  stageText(text);
  return (stagedTests & pageInterface().textTests.json) !== 0;
}

export function isXmlText(text: string): boolean {
  stageText(text);
  return (stagedTests & pageInterface().textTests.xml) !== 0;
}
