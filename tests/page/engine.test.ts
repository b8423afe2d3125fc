// The engine's WebAssembly module as the page uses it: texts cross as UTF-16 code units.
import { beforeAll, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { echoText, isJsonText, isXmlText, loadEngineFromBytes } from '../../src/engine/engine';

const wasmPath = process.env.LUMATROVE_ENGINE_WASM ?? resolve(__dirname, '../../build/release/engine/lumatrove_engine.wasm');

beforeAll(async () => {
  await loadEngineFromBytes(readFileSync(wasmPath));
});

describe('engine bridge', () => {
  it.each([
    ['lone high surrogate', 'a\ud800b'],
    ['lone low surrogate', '\udc00'],
    ['pair', '😀'],
    ['empty', ''],
    ['NUL and controls', '\u0000\u0001\u001f'],
    ['long text', 'x'.repeat(100_000) + '\ud83d'],
  ])('keeps every code unit of a %s', (_name, text) => {
    expect(echoText(text)).toBe(text);
  });

  it.each([
    ['{"a":1}', true, false],
    ['  [1, 2]  ', true, false],
    ['<a>1</a>', false, true],
    ['a: 1', false, false],
    ['{"a":"\ud800"}', true, false],
  ])('tells the kind of %j', (text, json, xml) => {
    expect(isJsonText(text)).toBe(json);
    expect(isXmlText(text)).toBe(xml);
  });
});
