// The step of an editor update that copies the new document into the engine, once: the language
// tests, and then the scene build of the same update, read that copy. It runs while the transaction
// is built, since the language is chosen inside it. When the engine still holds the document this
// transaction starts from, only the changes cross.
import type { ChangeSet, Text, Transaction } from '@codemirror/state';
import { knownPart, sameText, stageChanges } from '../bridge/text_crossing';
import { formattedPaste } from './paste_hook';

export function crossUpdate(tr: Transaction): void {
  // A formatted paste's text crosses from the string it came in, when that is exactly what the
  // document holds: its only change, with no carriage return for the editor to turn into a line break.
  const pasted = tr.annotation(formattedPaste);
  if (pasted && !pasted.text.includes('\r')) {
    let exact = 0;
    tr.changes.iterChanges((_fromA, _toA, fromB, toB) => {
      exact += fromB === pasted.from && toB - fromB === pasted.text.length ? 1 : 2;
    });
    if (exact === 1) knownPart(tr.newDoc, pasted.from, pasted.text);
  }
  stageChanges(tr.startState.doc, tr.newDoc, tr.changes);
  crossed = { start: tr.startState.doc, changes: tr.changes, doc: tr.newDoc };
}

// The transaction whose new document crossed last, until its update settles.
let crossed: { start: Text; changes: ChangeSet; doc: Text } | null = null;

/**
 * Called with the last transaction of an editor update, before its document is reported: when an
 * extender added effects, the transaction that took effect is another object than the one that
 * crossed, with the same changes from the same document, and its new document is another object
 * with the same text; the crossing is told so.
 */
export function settleUpdate(tr: Transaction): void {
  const c = crossed;
  crossed = null;
  if (!c || !tr.docChanged || tr.newDoc === c.doc || tr.startState.doc !== c.start) return;
  if (tr.changes === c.changes || sameChanges(tr.changes, c.changes)) sameText(c.doc, tr.newDoc);
}

// The same changes. An extender adds effects and annotations, never changes, so the transaction that
// took effect changes the same ranges the same way; the editor only makes its inserted texts again.
function sameChanges(a: ChangeSet, b: ChangeSet): boolean {
  const ranges: number[] = [];
  b.iterChanges((fromA, toA, fromB, toB) => ranges.push(fromA, toA, fromB, toB));
  let i = 0;
  let same = a.length === b.length && a.newLength === b.newLength;
  a.iterChanges((fromA, toA, fromB, toB) => {
    same &&= ranges[i] === fromA && ranges[i + 1] === toA && ranges[i + 2] === fromB && ranges[i + 3] === toB;
    i += 4;
  });
  return same && i === ranges.length;
}
