// The whole text of a document, made once per editor update. The language choice needs it while the
// transaction is built and the change report right after, for the same document; both ask here, and
// the second is served the string the first made. Documents are immutable, so the one remembered
// pair can only ever answer for the very document it was made from.
import type { Text } from '@codemirror/state';

let lastDoc: Text | null = null;
let lastText = '';

export function docText(doc: Text): string {
  if (doc !== lastDoc) {
    lastText = doc.toString();
    lastDoc = doc;
  }
  return lastText;
}
