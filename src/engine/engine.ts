// Loads the engine's WebAssembly module once, before the view is built, and offers synchronous,
// typed functions over it. Text crosses as UTF-16 code units copied straight from JS strings, and
// results are read back unit by unit, so lone surrogates survive both ways.

export interface EngineExports {
  memory: WebAssembly.Memory;
  lt_alloc(bytes: number): number;
  lt_free(ptr: number): void;
  lt_result_ptr(): number;
  lt_result_len(): number;
  [name: string]: unknown;
}

import engineWasmBase64 from 'engine-wasm';

export type ContentKindName = 'json' | 'xml' | 'yaml' | 'query' | 'unknown';

// Indexed by the kind codes of the engine's exports (kindCode in wasm_bridge.cpp).
export const KIND_NAMES: readonly ContentKindName[] = ['json', 'xml', 'yaml', 'query', 'unknown'];

type LogSink = (level: number, text: string) => void;

let engine: EngineExports | null = null;

// Diagnostic lines from the engine: 0 information, 1 warning, 2 error.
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

export async function loadEngineFromBytes(bytes: BufferSource): Promise<void> {
  if (engine) return;
  const module = await WebAssembly.compile(bytes);
  // The C library may declare a few system calls it never reaches in our code paths; answer them inertly.
  const wasi: Record<string, () => number> = {};
  for (const imp of WebAssembly.Module.imports(module)) {
    if (imp.module === 'wasi_snapshot_preview1' && imp.kind === 'function') wasi[imp.name] = () => 52; // ENOSYS
  }
  let exportsRef: EngineExports | null = null;
  const instance = await WebAssembly.instantiate(module, {
    env: {
      lt_log: (level: number, ptr: number, len: number) => {
        if (exportsRef) logSink(level, readUtf16(exportsRef, ptr, len));
      },
    },
    wasi_snapshot_preview1: wasi,
  });
  exportsRef = instance.exports as unknown as EngineExports;
  const init = instance.exports._initialize as (() => void) | undefined;
  if (init) init();
  engine = exportsRef;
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

/** The string result parked by the last call. */
export function takeResult(): string {
  const e = engineExports();
  return readUtf16(e, e.lt_result_ptr(), e.lt_result_len());
}

function callText(name: string, text: string): number {
  const fn = engineExports()[name] as (ptr: number, len: number) => number;
  return withText(text, (ptr, len) => fn(ptr, len));
}

export function isJsonText(text: string): boolean {
  return callText('lt_is_json_text', text) === 1;
}

export function isXmlText(text: string): boolean {
  return callText('lt_is_xml_text', text) === 1;
}

/** Sends a text through engine memory and back (used to check code-unit fidelity). */
export function echoText(text: string): string {
  callText('lt_echo', text);
  return takeResult();
}

/**
 * Reads any text the way the graph does (nested strings decoded when enhanced) and gives the tree as
 * JSON text with its kind; the readers' log lines go to the console first, in order.
 */
export function parseContent(text: string, enhanced: boolean): { json: string; kind: ContentKindName } | null {
  const fn = engineExports().lt_parse_content as (ptr: number, len: number, enhanced: number) => number;
  const code = withText(text, (ptr, len) => fn(ptr, len, enhanced ? 1 : 0));
  const json = takeResult();
  return code < 0 ? null : { json, kind: KIND_NAMES[code] ?? 'unknown' };
}
