// The step of an editor update that copies the new document into the engine, once: the language
// tests, and then the scene build of the same update, read that copy. It runs while the transaction
// is built, since the language is chosen inside it. When the engine still holds the document this
// transaction starts from, only the changes cross.
import type { Transaction } from '@codemirror/state';
import { knownPart, stageChanges } from '../bridge/text_crossing';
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
}
