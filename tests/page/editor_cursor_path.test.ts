import { describe, expect, it, vi } from 'vitest';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { EditorState } from '@codemirror/state';
import { json } from '@codemirror/lang-json';
import { xml } from '@codemirror/lang-xml';
import { yaml } from '@codemirror/lang-yaml';
import { cardPathAt, focusPath, followCursor, shortenPath, stripQuotes } from '../../src/page/editor/cursor_path';

const DOC = '{"a": [1, {"b": 2}], "c": true}';
const at = (needle: string, extra = 0) => DOC.indexOf(needle) + extra;

function pathIn(doc: string, head: number, lang = json()): string | null {
  return cardPathAt(EditorState.create({ doc, extensions: lang }), head);
}

describe('card path under the cursor', () => {
  it.each([
    ['inside the key "a"', DOC, at('"a"', 1), 'a'],
    ['right after the 2', DOC, at('2', 1), 'a[1].b'],
    ['right after the 1', DOC, at('1', 1), 'a[0]'],
    ['right after the "[" (before the 1)', DOC, at('[', 1), 'a[0]'],
    ['inside true', DOC, at('true', 2), 'c'],
    ['offset 0', DOC, 0, ''],
    ['right after the first "{"', DOC, 1, ''],
    ['right after a comma followed by a space: the element before', DOC, at(', {', 1), 'a[0]'],
    ['after the blank: the array itself is the start node and is not visited', DOC, at(', {', 2), 'a'],
    ['directly after a comma, before an element: that element', '{"a": [1,{"b": 2}]}', 9, 'a[1]'],
    ['inside "x" behind a boolean element', '[true, {"x": 1}]', 3 + '[true, {"x": 1}]'.indexOf('x') - 2, '[1].x'],
    ['a scalar of the root array', '[1, 2]', 5, '[1]'],
    ['between "[" and a blank before the first element', '[ 1]', 1, ''],
    ['escapes in a key stay as written', '{"a\\u0062": {"x": 1}}', 4, 'a\\u0062'],
  ])('JSON: %s', (_name, doc, head, expected) => {
    expect(pathIn(doc, head)).toBe(expected);
  });

  const XML = '<r><a><b>t</b></a><item>1</item><item>2</item><e/></r>';
  it.each([
    ['in the text t', XML.indexOf('t<'), 'r.a.b'],
    ['in the second item', XML.lastIndexOf('2'), 'r.item'],
    ['in a self-closing tag', XML.indexOf('e/') + 1, 'r.e'],
    ['at offset 0', 0, ''],
    ['in the tag name r', 2, 'r'],
  ])('XML: %s', (_name, head, expected) => {
    expect(pathIn(XML, head, xml())).toBe(expected);
  });

  it.each([
    ['a YAML mapping', 'a:\n  b: 1\n'],
    ['a query string', 'a=1&b=2'],
  ])('%s gives no path', (_name, doc) => {
    expect(pathIn(doc, 3, yaml())).toBe('');
  });
});

// The table the engine's cards are checked against too: what the cursor gives, and which card the
// lookup (the path, or the path shortened once) lands on.
interface CardPathRow { name: string; language: 'json' | 'xml'; doc: string; path: string; card: string }
const cardPathRows = (
  JSON.parse(readFileSync(resolve(__dirname, 'card_path_cases.json'), 'utf8')) as { cases: CardPathRow[] }
).cases;

describe('card path cases shared with the engine', () => {
  it.each(cardPathRows.map((row) => [row.name, row] as const))('%s', (_name, row) => {
    const head = row.doc.indexOf('\u2038');
    const doc = row.doc.slice(0, head) + row.doc.slice(head + 1);
    expect(pathIn(doc, head, row.language === 'xml' ? xml() : json())).toBe(row.path);
    if (row.card) expect([row.path, shortenPath(row.path)]).toContain(row.card);
    else expect(shortenPath(row.path)).not.toBe('');
  });
});

describe('path shortening', () => {
  it.each([
    ['a[1].b', 'a[1]'],
    ['a[0]', 'a'],
    ['[1]', ''],
    ['c', ''],
    ['r.a.b', 'r.a'],
    ['[0].x', '[0]'],
    ['a.b[2][3]', 'a.b[2]'],
    // A "]" that ends a key is no index.
    ['list]', ''],
    ['o]', ''],
    ['a[0].x]', 'a[0]'],
    ['[0].k]', '[0]'],
    ['a[x]', ''],
  ])('%s -> "%s"', (path, shorter) => {
    expect(shortenPath(path)).toBe(shorter);
  });

  it.each([
    ['"a"', 'a'],
    ["'a'", 'a'],
    ['"a', 'a'],
    ['a', 'a'],
    ['"', ''],
  ])('strips quotes of %s', (name, out) => {
    expect(stripQuotes(name)).toBe(out);
  });
});

describe('card lookup', () => {
  const cards = new Set(['', 'a', 'a[1]', 'r.a']);
  const graph = () => ({
    findCard: vi.fn((p: string) => (cards.has(p) ? p : undefined)),
    focusCard: vi.fn(),
  });

  it.each([
    ['a', ['a'], 'a'],
    ['a[1].b', ['a[1].b', 'a[1]'], 'a[1]'],
    ['a[0]', ['a[0]', 'a'], 'a'],
    ['c', ['c'], null],
    ['[1]', ['[1]'], null],
    ['', [], null],
    ['x.y.z', ['x.y.z', 'x.y'], null],
  ])('%s looks up %j and focuses %s', (path, lookups, focused) => {
    const g = graph();
    focusPath(path, g);
    expect(g.findCard.mock.calls.map((c) => c[0])).toEqual(lookups);
    if (focused === null) expect(g.focusCard).not.toHaveBeenCalled();
    else expect(g.focusCard).toHaveBeenCalledWith(focused);
  });

  it('logs the path of the main head', () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    const state = EditorState.create({ doc: DOC, extensions: json(), selection: { anchor: at('2', 1) } });
    expect(followCursor(state, graph())).toBe('a[1].b');
    expect(info).toHaveBeenCalledWith('paths = a[1].b');
    info.mockRestore();
  });
});

describe('a cursor far down a long document', () => {
  // About 1 MB of pretty-printed records: more than the editor parses at once.
  const records = Array.from({ length: 5000 }, (_, i) => ({ id: i, tags: ['a', 'b'], owner: { email: `u${i}@x.test` } }));
  const doc = JSON.stringify(records, null, 2);
  const head = doc.lastIndexOf('u4998@') + 2;
  const fresh = () => EditorState.create({ doc, extensions: json(), selection: { anchor: head } });

  it('gives no path, and focuses nothing, before the parse reaches the cursor', () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    const g = { findCard: vi.fn(), focusCard: vi.fn() };
    expect(cardPathAt(fresh(), head, 0)).toBeNull();
    expect(followCursor(fresh(), g)).toBeNull();
    expect(info).not.toHaveBeenCalled();
    expect(g.findCard).not.toHaveBeenCalled();
    info.mockRestore();
  });

  it('gives the path once the parse gets there', () => {
    const state = fresh();
    expect(cardPathAt(state, head, 60_000)).toBe('[4998].owner.email');
    // The parse work is kept: the next look needs no budget.
    expect(cardPathAt(state, head, 0)).toBe('[4998].owner.email');
    expect(cardPathAt(state, doc.lastIndexOf('"b"') + 1, 0)).toBe('[4999].tags[1]');
  });
});
