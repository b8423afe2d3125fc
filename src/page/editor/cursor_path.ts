// The card path of the value under the cursor, read from the editor's syntax tree (JSON and XML only),
// and the lookup of its card with one shortening step.
import type { EditorState } from '@codemirror/state';
import { ensureSyntaxTree } from '@codemirror/language';
import type { SyntaxNode } from '@lezer/common';

const JSON_VALUE_KINDS = new Set(['Object', 'Array', 'String', 'Number', 'True', 'False', 'Null']);

/** A property name as written, with one leading and one trailing quote dropped; escapes stay as written. */
export function stripQuotes(name: string): string {
  let s = name;
  if (s.startsWith('"') || s.startsWith("'")) s = s.slice(1);
  if (s.endsWith('"') || s.endsWith("'")) s = s.slice(0, -1);
  return s;
}

// Index of the array element holding h: an element counts once h is at or past its start. Every
// element before h is visited: a tree cursor steps through them without making a node object for
// each, which matters for a cursor far down a large array, on every typed key.
function arraySegment(array: SyntaxNode, h: number): string {
  let counter = -1;
  const child = array.cursor();
  if (child.firstChild()) { // the "[" token
    while (child.nextSibling()) {
      if (!JSON_VALUE_KINDS.has(child.name)) continue;
      if (h < child.from) break;
      counter += 1;
      if (h <= child.to) break;
    }
  }
  return counter >= 0 ? `[${counter}]` : '';
}

function jsonSegment(node: SyntaxNode, h: number, text: (from: number, to: number) => string): string {
  if (node.name === 'Property') {
    const name = node.getChild('PropertyName');
    return name ? '.' + stripQuotes(text(name.from, name.to)) : '';
  }
  if (node.name === 'Array') return arraySegment(node, h);
  return '';
}

function xmlSegment(node: SyntaxNode, text: (from: number, to: number) => string): string {
  if (node.name !== 'Element') return '';
  const tag = node.firstChild;
  if (!tag || (tag.name !== 'OpenTag' && tag.name !== 'SelfClosingTag')) return '';
  const name = tag.getChild('TagName');
  return name ? '.' + text(name.from, name.to) : '';
}

// The tree must reach a little past h, so the token at h is whole and not cut where the parse stopped.
const PAST_HEAD = 4096;
// Parse work a cursor move may spend to reach its position; further on, the path waits for the parse.
export const CURSOR_PARSE_MS = 30;

/**
 * The CardPath at position h: children of the root have no leading dot; YAML and queries give "".
 * null while the syntax tree does not reach h and budgetMs of parsing did not get it there.
 */
export function cardPathAt(state: EditorState, h: number, budgetMs = CURSOR_PARSE_MS): string | null {
  const tree = ensureSyntaxTree(state, Math.min(state.doc.length, h + PAST_HEAD), budgetMs);
  if (!tree) return null;
  const top = tree.topNode;
  const kind = top.name === 'JsonText' ? 'json' : top.name === 'Document' ? 'xml' : null;
  if (!kind) return '';
  const text = (from: number, to: number) => state.sliceDoc(from, to);
  // Innermost node with from < h <= to (one ending at h counts, one starting at h does not).
  const start = tree.resolveInner(h, -1);
  let path = '';
  for (let a = start.parent; a; a = a.parent) {
    path = (kind === 'json' ? jsonSegment(a, h, text) : xmlSegment(a, text)) + path;
  }
  return path.startsWith('.') ? path.slice(1) : path;
}

// A trailing array index. A "]" ending a key (`"list]"`) is no index, so it is never cut as one.
const LAST_INDEX = /\[\d+\]$/;

/** The one shortening step: drop the last index, or else the last ".name" past the first character. */
export function shortenPath(path: string): string {
  const index = LAST_INDEX.exec(path);
  if (index && index.index > 0) return path.slice(0, index.index);
  const dot = path.lastIndexOf('.');
  return dot > 0 ? path.slice(0, dot) : '';
}

export interface CardFocus<Card> {
  findCard(path: string): Card | null | undefined;
  focusCard(card: Card): void;
}

/** Looks the path up (then its shortened form once) and centres the card found; true when one was. */
export function focusPath<Card>(path: string, graph: CardFocus<Card>): boolean {
  if (!path) return false;
  let card = graph.findCard(path);
  if (card == null) {
    const shorter = shortenPath(path);
    if (shorter) card = graph.findCard(shorter);
  }
  if (card == null) return false;
  graph.focusCard(card);
  return true;
}

/**
 * The selection hook: path of the main head, logged, then the card brought into view. null, with
 * nothing done, while the syntax tree does not reach the head yet.
 */
export function followCursor<Card>(state: EditorState, graph: CardFocus<Card>, budgetMs = CURSOR_PARSE_MS): string | null {
  const path = cardPathAt(state, state.selection.main.head, budgetMs);
  if (path === null) return null;
  console.info(`paths = ${path}`);
  focusPath(path, graph);
  return path;
}
