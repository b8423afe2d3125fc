// The engine's WebAssembly module as the page uses it: texts cross as UTF-16 code units.
import { beforeAll, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { echoText, isJsonText, isXmlText, loadEngineFromBytes, parseContent, setEngineLogSink } from '../../src/engine/engine';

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

describe('parseContent through the module', () => {
  it.each([
    ['JSON', '{"a":[1,{"b":"x"}]}', false, 'json', { a: [1, { b: 'x' }] }, []],
    ['YAML', 'a: 1\nb: [x, y]', false, 'yaml', { a: 1, b: ['x', 'y'] }, [[0, 'yaml']]],
    ['query', 'https://x.test/?k=1&k=2', false, 'query', { k: ['1', '2'] }, [[0, 'query']]],
    ['nested string, decoding off', '{"s":"{\\"t\\":1}"}', false, 'json', { s: '{"t":1}' }, []],
    ['nested string, decoding on', '{"s":"{\\"t\\":1}"}', true, 'json', { s: { t: 1 } }, []],
  ])('reads %s', (_name, text, enhanced, kind, tree, logs) => {
    const lines: [number, string][] = [];
    setEngineLogSink((level, line) => lines.push([level, line]));
    try {
      const result = parseContent(text, enhanced);
      expect(result?.kind).toBe(kind);
      expect(JSON.parse(result!.json)).toEqual(tree);
      expect(lines).toEqual(logs);
    } finally {
      setEngineLogSink(null);
    }
  });

  it('gives an unreadable text back as itself, with the JSON reader\'s warning', () => {
    const lines: [number, string][] = [];
    setEngineLogSink((level, line) => lines.push([level, line]));
    try {
      const result = parseContent('{"a" 1}', false);
      expect(result?.kind).toBe('unknown');
      expect(JSON.parse(result!.json)).toBe('{"a" 1}');
      expect(lines.length).toBe(1);
      expect(lines[0][0]).toBe(1);
      expect(lines[0][1].startsWith('JSON解析失败 ')).toBe(true);
    } finally {
      setEngineLogSink(null);
    }
  });
});
