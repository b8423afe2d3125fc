// The engine's WebAssembly module as the page uses it: the text of an update crosses once (as UTF-8
// or as UTF-16 code units), answers the language tests, and the scene built from it comes back
// through the interface the engine describes, with its kind and its log lines.
import { beforeAll, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { loadEngineFromBytes, setEngineLogSink } from '../../src/page/bridge/engine';
import { buildScene, readRows, sceneArrays, sceneNodes } from '../../src/page/bridge/scene';
import { isJsonText, isXmlText } from '../../src/page/bridge/text_crossing';
import {
  CARD_GAP, CARD_WIDTH, COLUMN_GAP, ROW_HEIGHT, ROW_VALUE, rowTypeName,
} from '../../src/page/bridge/page_interface';

const wasmPath = process.env.LUMATROVE_ENGINE_WASM ?? resolve(__dirname, '../../build/release/engine-wasm/lumatrove_engine.wasm');

beforeAll(async () => {
  await loadEngineFromBytes(readFileSync(wasmPath));
});

/** Builds the scene of a text and gives what the sink received, one entry per console call. */
function build(text: string, enhanced = false): { calls: [number, string][]; kind: string } {
  const calls: [number, string][] = [];
  setEngineLogSink((level, line) => calls.push([level, line]));
  try {
    return { calls, kind: buildScene(text, enhanced).kind };
  } finally {
    setEngineLogSink(null);
  }
}

/** The log as lines, without the per-card trace. */
const readerLines = (calls: [number, string][]): [number, string][] =>
  calls.flatMap(([level, run]) => run.split('\n').map((line): [number, string] => [level, line]))
    .filter(([, line]) => !line.startsWith('father path = '));

type Card = { path: string; rows: [string, string, string][] };
const cards = (): Card[] => sceneNodes().filter((n): n is Card => typeof n === 'object' && n !== null && 'path' in n);

describe('the text crossing', () => {
  it.each([
    ['lone high surrogate', 'a\ud800b'],
    ['lone low surrogate', '\udc00'],
    ['pair', '😀'],
    ['three-byte characters', '中文 ü'],
    ['empty', ''],
    ['long text ending in a lone surrogate', 'x'.repeat(100_000) + '\ud83d'],
  ])('keeps every code unit of a %s', (_name, sample) => {
    build(`{"v": "${sample}"}`);
    const rows = readRows(0, 1);
    expect(rows.names).toEqual(['v']);
    expect(rows.values).toEqual([sample]);
    expect(rows.types[0]).toBe(ROW_VALUE);
  });

  it('keeps NUL and control characters', () => {
    build('?k=\u0000\u0001\u001f');
    expect(readRows(0, 1).values).toEqual(['\u0000\u0001\u001f']);
  });

  it.each([
    ['{"a":1}', true, false],
    ['  [1, 2]  ', true, false],
    ['<a>1</a>', false, true],
    ['a: 1', false, false],
    ['{"a":"\ud800"}', true, false],
    ['', false, false],
  ])('tells the kind of %j', (text, json, xml) => {
    expect(isJsonText(text)).toBe(json);
    expect(isXmlText(text)).toBe(xml);
  });
});

describe('a scene build through the module', () => {
  it.each([
    ['JSON', '{"a":[1,{"b":"x"}]}', false, 'json', ['a[1]', 'a', ''], []],
    ['YAML', 'a: 1\nb: [x, y]', false, 'yaml', ['b', ''], [[0, 'yaml']]],
    ['query', 'https://x.test/?k=1&k=2', false, 'query', ['k', ''], [[0, 'query']]],
    ['nested string, decoding off', '{"s":"{\\"t\\":1}"}', false, 'json', [''], []],
    ['nested string, decoding on', '{"s":"{\\"t\\":1}"}', true, 'json', ['s', ''], []],
  ])('reads %s and returns its kind with the scene', (_name, text, enhanced, kind, paths, lines) => {
    const built = build(text, enhanced);
    expect(built.kind).toBe(kind);
    expect(cards().map((c) => c.path)).toEqual(paths);
    expect(readerLines(built.calls)).toEqual(lines);
  });

  it('gives an unreadable text no card, with the JSON reader\'s warning', () => {
    const { calls } = build('{"a" 1}');
    expect(cards()).toEqual([]);
    const lines = readerLines(calls);
    expect(lines.length).toBe(1);
    expect(lines[0][0]).toBe(1);
    expect(lines[0][1].startsWith('JSON解析失败 ')).toBe(true);
  });

  it('writes each run of same-level lines in one call, in order', () => {
    // The root card's trace, the failed decoding of s, then the trace of t and t.u's card.
    const { calls } = build('{"s": "{1}", "t": {"u": {"v": 1}}}', true);
    expect(calls.map(([level]) => level)).toEqual([0, 1, 0]);
    expect(calls[2][1].split('\n').length).toBe(2);
  });

  it('lays out the worked example with the engine\'s constants and connector ends', () => {
    expect([CARD_WIDTH, ROW_HEIGHT, COLUMN_GAP, CARD_GAP]).toEqual([400, 30, 80, 50]);
    build('{"name": "x", "tags": ["a", "b"], "owner": {"id": 7, "roles": []}}');
    expect(sceneNodes()).toEqual([
      { path: 'tags', x: 480, y: 0, root: false, rows: [['0', 'a', 'VALUE'], ['1', 'b', 'VALUE']] },
      { from: [400, 75], to: [480, 60] },
      { path: 'owner', x: 480, y: 110, root: false, rows: [['id', '7', 'VALUE'], ['roles', '[0]', 'ARRAY']] },
      { from: [400, 105], to: [480, 170] },
      { path: '', x: 0, y: 0, root: true, rows: [['name', 'x', 'VALUE'], ['tags', '[2]', 'ARRAY'], ['owner', '{2}', 'OBJECT']] },
    ]);
    const arrays = sceneArrays();
    expect([...arrays.connectorFromY]).toEqual([0, 75, 105]);
    expect([...arrays.connectorToY]).toEqual([0, 60, 170]);
    expect([...readRows(0, 3).types].map(rowTypeName)).toEqual(['VALUE', 'ARRAY', 'OBJECT']);
  });
});
