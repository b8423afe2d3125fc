// Loads the engine's WebAssembly module once, before the view is built, and offers synchronous,
// typed functions over it. Text crosses as UTF-16 code units copied straight from JS strings (or
// as UTF-8 where that is exact, see text_crossing.ts), and results are read back unit by unit, so
// lone surrogates survive both ways. The engine's diagnostic lines wait in its log batch until the
// page writes them after each call.
import engineWasmBase64 from 'engine-wasm';
import { applyPageInterface, headerView, pageInterface, type PageInterfaceDescription } from './page_interface';

export type { ContentKindName } from './page_interface';

export interface EngineExports {
  memory: WebAssembly.Memory;
  lt_alloc(bytes: number): number;
  lt_free(ptr: number): void;
  lt_result_ptr(): number;
  lt_result_len(): number;
  lt_page_interface(): void;
  lt_log_batch(): number;
  lt_log_batch_clear(): void;
  [name: string]: unknown;
}

/** Diagnostic levels: 0 information, 1 warning, 2 error. */
type LogSink = (level: number, text: string) => void;

let engine: EngineExports | null = null;

const consoleSink: LogSink = (level, text) => {
  if (level === 0) console.info(text);
  else if (level === 1) console.warn(text);
  else console.error(text);
};
let logSink: LogSink = consoleSink;

/** Test hook: route engine diagnostics elsewhere (null restores the console). */
export function setEngineLogSink(sink: LogSink | null): void {
  logSink = sink ?? consoleSink;
}

export function engineExports(): EngineExports {
  if (!engine) throw new Error('engine not loaded');
  return engine;
}

// The compiled module and its imports, for a fresh instance (see renewEngineFor).
let compiled: { module: WebAssembly.Module; imports: WebAssembly.Imports } | null = null;

function started(instance: WebAssembly.Instance): EngineExports {
  const init = instance.exports._initialize as (() => void) | undefined;
  if (init) init();
  return instance.exports as unknown as EngineExports;
}

export async function loadEngineFromBytes(bytes: BufferSource): Promise<void> {
  if (engine) return;
  const module = await WebAssembly.compile(bytes);
  // The C library may declare a few system calls it never reaches in our code paths; answer them inertly.
  const wasi: Record<string, () => number> = {};
  for (const imp of WebAssembly.Module.imports(module)) {
    if (imp.module === 'wasi_snapshot_preview1' && imp.kind === 'function') wasi[imp.name] = () => 52; // ENOSYS
  }
  const imports = { wasi_snapshot_preview1: wasi };
  const e = started(await WebAssembly.instantiate(module, imports));
  e.lt_page_interface();
  applyPageInterface(JSON.parse(readUtf16(e, e.lt_result_ptr(), e.lt_result_len())) as PageInterfaceDescription);
  compiled = { module, imports };
  engine = e;
}

// WebAssembly memory never shrinks: once a large document has been read, the engine's memory stays
// that large. When the editor is emptied and that memory is large, a fresh instance takes over and
// the old memory goes with the old instance. Only for the empty text: a fresh instance must grow its
// memory again for the next large text, which costs a paste that follows a small one about a second
// at 10 MB, as much as the first paste into a new page.
const RENEW_ABOVE = 64 << 20;

/**
 * Swaps in a fresh engine instance when the text to stage is empty and the engine's memory has grown
 * large; returns whether it did. Whatever the old instance held (scene, staged text, results) is
 * gone, so this is only called right before a text is staged anew.
 */
export function renewEngineFor(units: number): boolean {
  if (!engine || !compiled || units > 0 || engine.memory.buffer.byteLength < RENEW_ABOVE) return false;
  try {
    engine = started(new WebAssembly.Instance(compiled.module, compiled.imports));
  } catch {
    return false; // the old instance goes on
  }
  return true;
}

/** Loads the module bundled into the page. */
export async function loadEngine(): Promise<void> {
  if (engine) return;
  await loadEngineFromBytes(decodeBase64(engineWasmBase64));
}

function decodeBase64(base64: string): Uint8Array<ArrayBuffer> {
  const raw = atob(base64);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

export function readUtf16(e: EngineExports, ptr: number, len: number): string {
  const units = new Uint16Array(e.memory.buffer, ptr, len);
  // Chunked fromCharCode keeps lone surrogates (a TextDecoder would replace them) without a huge argument list.
  let out = '';
  const CHUNK = 8192;
  for (let i = 0; i < len; i += CHUNK) {
    out += String.fromCharCode.apply(null, units.subarray(i, Math.min(len, i + CHUNK)) as unknown as number[]);
  }
  return out;
}

/** Copies text into engine memory, runs fn(ptr, len) and frees the copy. */
export function withText<T>(text: string, fn: (ptr: number, len: number) => T): T {
  const e = engineExports();
  const ptr = e.lt_alloc(text.length * 2);
  const units = new Uint16Array(e.memory.buffer, ptr, text.length);
  for (let i = 0; i < text.length; i++) units[i] = text.charCodeAt(i);
  try {
    return fn(ptr, text.length);
  } finally {
    e.lt_free(ptr);
  }
}

const utf8Decoder = new TextDecoder('utf-8');
const asciiDecoder = new TextDecoder('latin1');

// Results longer than this come back as UTF-8 where that is exact, and are freed once read.
const LONG_RESULT = 4096;

type ResultFns = {
  lt_result_utf8(): number;
  lt_result_utf8_bytes(): number;
  lt_result_release(hold: number): void;
};

/** The string result parked by the last call. */
export function takeResult(): string {
  return takeResultAndLines(false).text;
}

/**
 * The string result parked by the last call and, when it is long and holds no carriage return, its
 * lines (split at each line feed, as the editor splits such a text). WebKit splits at one character
 * natively, several times faster than slicing the string at offsets in a loop and far faster than
 * splitting with a pattern. With hold, a long result stays in the engine (held) for the text staging
 * that follows.
 */
export function takeResultAndLines(withLines = true, hold = false): { text: string; lines: string[] | null; held: boolean } {
  const e = engineExports();
  const len = e.lt_result_len();
  if (len <= LONG_RESULT) return { text: readUtf16(e, e.lt_result_ptr(), len), lines: null, held: false };
  const r = e as EngineExports & ResultFns;
  try {
    const bytes = r.lt_result_utf8();
    // Asked for before the memory is viewed: making the UTF-8 form may grow (and detach) it.
    // As many bytes as units: ASCII alone, which decodes the same as single bytes, faster in WebKit.
    const text = bytes >= 0
      ? (bytes === len ? asciiDecoder : utf8Decoder).decode(new Uint8Array(e.memory.buffer, r.lt_result_utf8_bytes(), bytes))
      : readUtf16(e, e.lt_result_ptr(), len);
    const lines = withLines && !text.includes('\r') ? text.split('\n') : null;
    return { text, lines, held: hold };
  } finally {
    r.lt_result_release(hold ? 1 : 0);
  }
}

/**
 * Writes the engine's log batch: the whole buffer is decoded once, then each run of same-level
 * lines goes out in one console call, in the order the engine wrote them.
 */
export function writeLogBatch(): void {
  const e = engineExports();
  const fields = pageInterface().logHeader;
  const memory = e.memory.buffer;
  const header = headerView(memory, e.lt_log_batch(), fields);
  const at = (name: string): number => header[fields[name].slot];
  const runCount = at('runCount');
  if (runCount > 0) {
    const bytes = new Uint8Array(memory, at('bytes') >>> 0, at('byteLength'));
    const levels = new Int32Array(memory, at('runLevels') >>> 0, runCount);
    const byteLengths = new Int32Array(memory, at('runByteLengths') >>> 0, runCount);
    const unitLengths = new Int32Array(memory, at('runUnitLengths') >>> 0, runCount);
    // Text of ASCII alone (the trace, mostly) decodes the same as single bytes, which WebKit does faster.
    const text = at('ascii') === 1 ? asciiDecoder.decode(bytes) : utf8Decoder.decode(bytes);
    let units = 0;
    for (let i = 0; i < runCount; i++) units += unitLengths[i];
    // Bytes that are not well-formed UTF-8 decode to another length; then each run is decoded alone.
    const whole = units === text.length;
    let unit = 0;
    let byte = 0;
    for (let i = 0; i < runCount; i++) {
      const run = runCount === 1 && whole ? text
        : whole ? text.slice(unit, unit + unitLengths[i])
        : utf8Decoder.decode(bytes.subarray(byte, byte + byteLengths[i]));
      unit += unitLengths[i];
      byte += byteLengths[i];
      logSink(levels[i], run);
    }
  }
  e.lt_log_batch_clear();
}
