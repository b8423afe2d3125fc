// The engine's WebAssembly module as the page uses it: the text of an update crosses once (as UTF-8
// or as UTF-16 code units), answers the language tests, and the scene built from it comes back
// through the interface the engine describes, with its kind and its log lines.
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { ChangeSet, EditorState, Text } from '@codemirror/state';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { engineExports, loadEngineFromBytes, setEngineLogSink } from '../../src/page/bridge/engine';
import { formatPaste } from '../../src/page/bridge/editor_bridge';
import { buildScene, readRows, sceneArrays, sceneNodes } from '../../src/page/bridge/scene';
import { isJsonText, isXmlText, knownPart, stageChanges, type DocumentText } from '../../src/page/bridge/text_crossing';
import { languageSwitch } from '../../src/page/editor/language_choice';
import { crossUpdate, settleUpdate } from '../../src/page/editor/document_crossing';
import {
  CARD_GAP, CARD_WIDTH, COLUMN_GAP, ROW_HEIGHT, ROW_VALUE, rowTypeName,
} from '../../src/page/bridge/page_interface';

const wasmPath = process.env.LUMATROVE_ENGINE_WASM ?? resolve(__dirname, '../../build/release/engine-wasm/lumatrove_engine.wasm');

beforeAll(async () => {
  await loadEngineFromBytes(readFileSync(wasmPath));
});

/** Builds the scene of a text and gives what the sink received, one entry per console call. */
function build(text: DocumentText, enhanced = false): { calls: [number, string][]; kind: string } {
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

  // The editor's document crosses piece by piece (its lines and line breaks, kept in leaves of up to
  // 32 lines), never joined into one string; the engine must read exactly what the joined string gives.
  const lines = (n: number, at: number, line: string) =>
    Array.from({ length: n }, (_, i) => (i === at ? line : `  {"i": ${i}, "s": "row ${i}"},`));
  it.each([
    ['ASCII only', lines(200, -1, '')],
    ['a three-byte character in a late leaf', lines(200, 150, '  {"i": "中文"},')],
    ['a lone surrogate in a late leaf', lines(200, 150, '  {"i": "a\ud800b"},')],
    ['a pair split from nothing by a line end', lines(100, 70, '  {"i": "😀"},')],
    ['empty lines between leaves', [...lines(40, -1, ''), '', '', ...lines(40, -1, '')]],
  ])('reads the editor\'s document in chunks like the joined string: %s', (_name, body) => {
    const all = ['[', ...body, '  {}', ']'];
    const doc = Text.of(all);
    expect(doc.children).not.toBeNull(); // more than one leaf
    build(doc.toString());
    const fromString = sceneNodes();
    build(doc);
    expect(sceneNodes()).toEqual(fromString);
    expect(isJsonText(doc)).toBe(true);
  });

  it('reads a formatted paste from the copy the engine kept of it', () => {
    const pasted = `[${Array.from({ length: 300 }, (_, i) => `{"i":${i},"s":"中${i}"}`).join(',')}]`;
    for (const from of ['{"a": ', '']) {
      const { formatted } = formatPaste(pasted, false);
      const whole = from ? `${from}${formatted}}` : formatted;
      const doc = Text.of(whole.split('\n'));
      knownPart(doc, from.length, formatted);
      build(doc);
      const fromCopy = sceneNodes();
      build(whole);
      expect(fromCopy).toEqual(sceneNodes());
    }
  });

  // A paste that became the whole document is laid out from the formatter's own tree, where reading
  // the text again gives that tree; the scene and the log must be those of the text read anew, and
  // the copy the engine keeps must take the next edit like any other.
  it.each([
    ['records', `[${Array.from({ length: 300 }, (_, i) => `{"i":${i},"s":"中${i}","t":[1,{"u":null}]}`).join(',')}]`, false],
    ['nested strings decoded', `[${'{"a":"{\\"x\\": [1, \\"k=1&m=2\\"]}","b":"<r><q>1</q></r>","c":"v: 1"},'.repeat(100)}{}]`, true],
    ['a nested YAML .nan, which is written as null', `[${'{"a":"v: .nan","b":[1]},'.repeat(200)}{}]`, true],
    ['minus zero, which reads back as 0', `[${'{"a": -0, "b": [1, -0.0]},'.repeat(200)}{}]`, false],
  ])('lays out a paste that became the whole document as its text reads: %s', (_name, pasted, enhanced) => {
    // Long enough for the engine to hold the formatted text for the staging that follows.
    setEngineLogSink(() => {});
    const { formatted } = formatPaste(pasted, enhanced);
    setEngineLogSink(null);
    expect(formatted.length).toBeGreaterThan(4096);
    expect(formatted).not.toBe(pasted);
    const doc = Text.of(formatted.split('\n'));
    knownPart(doc, 0, formatted);
    const kept = build(doc, enhanced);
    const fromPaste = sceneNodes();
    const read = build(formatted, enhanced);
    expect(fromPaste).toEqual(sceneNodes());
    expect(kept).toEqual(read);

    build(doc, enhanced);
    const changes = ChangeSet.of([{ from: formatted.indexOf('1'), insert: '2' }], doc.length);
    const next = changes.apply(doc);
    stageChanges(doc, next, changes);
    const typed = build(next, enhanced);
    const typedNodes = sceneNodes();
    expect(build(next.toString(), enhanced)).toEqual(typed);
    expect(sceneNodes()).toEqual(typedNodes);
  });

  // A language switch adds effects to the transaction, and the editor then makes the new document
  // again from the same changes: that object must count as the one that crossed, not cross again.
  it('crosses a document once when the language switch makes it again', () => {
    const sw = languageSwitch({ isJsonText, isXmlText }, 'yaml', crossUpdate);
    const state = EditorState.create({ doc: 'a: 1', extensions: sw.extension });
    build(state.doc);
    const json = `[${Array.from({ length: 200 }, (_, i) => `{"i": ${i}}`).join(',\n')}]`;
    const tr = state.update({ changes: { from: 0, to: state.doc.length, insert: json } });
    expect(sw.current(tr.state)).toBe('json');
    settleUpdate(tr);
    const iter = vi.spyOn(Text.prototype, 'iter');
    try {
      const crossed = build(tr.state.doc);
      expect(iter).not.toHaveBeenCalled();
      const nodes = sceneNodes();
      expect(build(json)).toEqual(crossed);
      expect(sceneNodes()).toEqual(nodes);
    } finally {
      iter.mockRestore();
    }
  });

  it('reads a pasted part of the document from the string it came in', () => {
    const pasted = lines(100, 50, '  {"i": "中文"},').join('\n');
    const whole = `[\n  {"a": 1},\n${pasted}\n  {"z": [1]}\n]`;
    const doc = Text.of(whole.split('\n'));
    knownPart(doc, whole.indexOf(pasted), pasted);
    build(whole);
    const fromString = sceneNodes();
    build(doc);
    expect(sceneNodes()).toEqual(fromString);
  });

  // After a build the engine keeps the editor's document, and the next version crosses as its
  // changes alone; the scene must be the one the whole new text gives, over any run of edits.
  const base = Text.of(['[', ...lines(120, 60, '  {"i": "中文"},'), '  {}', ']']);
  const at = (needle: string, doc: Text = base) => doc.toString().indexOf(needle);
  it.each([
    ['a typed character', [{ from: at('row 5"') + 4, insert: 'x' }]],
    ['a deleted line', [{ from: at('  {"i": 7'), to: at('  {"i": 8') }]],
    ['several cursors typing', [5, 30, 90].map((i) => ({ from: at(`row ${i}"`) + 4, insert: 'yz' }))],
    ['a three-byte character and a lone surrogate', [{ from: at('row 3"') + 3, insert: '中\ud800' }]],
    ['a line break typed', [{ from: at('row 9"') + 5, insert: '",\n  "n": "' }]],
    ['a change at each end', [{ from: 0, insert: ' ' }, { from: base.length, insert: '\n' }]],
    ['the whole text replaced', [{ from: 0, to: base.length, insert: '{"b": [1, {"c": 2}]}' }]],
    ['more changes than cross one by one', Array.from({ length: 40 }, (_, i) => ({ from: at(`row ${i * 2}"`) + 4, insert: '+' }))],
  ])('crosses the changes of the document it holds: %s', (_name, edits) => {
    build(base);
    const changes = ChangeSet.of(edits, base.length);
    const next = changes.apply(base);
    stageChanges(base, next, changes);
    const crossed = build(next);
    const fromChanges = sceneNodes();
    const whole = build(next.toString());
    expect(fromChanges).toEqual(sceneNodes());
    expect(crossed.calls).toEqual(whole.calls);
    expect(isJsonText(next)).toBe(isJsonText(next.toString()));
  });

  it('keeps the copy true over a run of edits, and crosses whole what it does not hold', () => {
    let doc = base;
    build(doc);
    for (let k = 0; k < 30; k++) {
      const from = at(`row ${(k * 7) % 120}"`, doc) + 4;
      const changes = ChangeSet.of(k % 3 === 2 ? { from, to: from + 1 } : { from, insert: String(k) }, doc.length);
      const next = changes.apply(doc);
      // Now and then the engine holds another text: a string's build, or a paste's formatting.
      if (k % 10 === 4) build('{"other": [1]}');
      if (k % 10 === 8) formatPaste('{"p":[1]}', false);
      stageChanges(doc, next, changes);
      build(next);
      doc = next;
    }
    const fromChanges = sceneNodes();
    build(doc.toString());
    expect(fromChanges).toEqual(sceneNodes());
  });

  it('gives back the memory of a large document once the text is emptied', () => {
    const big = `[${Array.from({ length: 130_000 }, (_, i) => `{"id":${i},"name":"record ${i}","tags":["a","b"]}`).join(',')}]`;
    build(big);
    const grown = engineExports().memory.buffer.byteLength;
    expect(grown).toBeGreaterThanOrEqual(64 << 20);
    // A small text keeps the memory (the next large one would only have to grow it again)...
    build(Text.of(['[1]']));
    expect(engineExports().memory.buffer.byteLength).toBe(grown);
    // ...the emptied editor gives it back.
    expect(build(Text.empty).kind).toBe('yaml');
    expect(engineExports().memory.buffer.byteLength).toBeLessThan(grown);
    const small = Text.of(['{"a": [1, {"b": 2}]}']);
    const built = build(small);
    expect(built.kind).toBe('json');
    expect(cards().map((c) => c.path)).toEqual(['a[1]', 'a', '']);
    // The fresh instance carries on: changes cross, pastes format.
    const changes = ChangeSet.of({ from: 7, insert: '0, ' }, small.length);
    const next = changes.apply(small);
    stageChanges(small, next, changes);
    build(next);
    expect(cards().map((c) => c.path)).toEqual(['a[2]', 'a', '']);
    expect(formatPaste('{"p":[1]}', false).formatted).toBe('{\n  "p": [\n    1\n  ]\n}');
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

describe('paste formatting through the module', () => {
  // Long results come back as UTF-8 unless they hold a lone surrogate; short ones as code units.
  const record = (i: number, v: string) => `{"i":${i},"v":"${v}"}`;
  it.each([
    ['short', 'x'],
    ['long, ASCII', 'x'],
    ['long, three-byte characters', '中文'],
    ['long, Latin-1 and C1 characters, which a single-byte decoding would change', 'é\u0080\u0099'],
    ['long, a pair', '😀'],
    ['long, a lone surrogate', 'a\ud800b'],
  ])('pretty-prints JSON and keeps every code unit: %s', (name, v) => {
    const records = name === 'short' ? 2 : 2000;
    const text = `[${Array.from({ length: records }, (_, i) => record(i, v)).join(',')}]`;
    const { formatted, type } = formatPaste(text, false);
    expect(type).toBe('json');
    expect(formatted.length > 4096).toBe(name !== 'short');
    expect(formatted).toBe(JSON.stringify(Array.from({ length: records }, (_, i) => ({ i, v })), null, 2));
  });

  // A long result may come with its lines, which the editor takes instead of splitting the text.
  const many = (item: string) => Array.from({ length: 600 }, () => item).join('');
  it.each([
    ['short JSON', '{"a":[1,2]}'],
    ['long JSON', `[${Array.from({ length: 600 }, (_, i) => record(i, 'x\\n')).join(',')}]`],
    ['long JSON, a lone surrogate', `[${Array.from({ length: 600 }, (_, i) => record(i, 'a\ud800')).join(',')}]`],
    ['long XML', `<r>${many('<a k="1">t</a>')}</r>`],
    ['long XML with a carriage return in a text', `<r>${many('<a>t&#13;u</a>')}</r>`],
  ])('gives the formatted text\'s lines exactly as the editor splits it: %s', (_name, text) => {
    const { formatted, lines } = formatPaste(text, false);
    if (lines) expect(lines).toEqual(formatted.split(/\r\n?|\n/));
    if (formatted.length > 4096 && !formatted.includes('\r')) expect(lines).not.toBeNull();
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
