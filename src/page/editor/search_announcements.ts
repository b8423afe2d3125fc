// What the search panel speaks. After one replacement the editor library announces the replacement
// and then the following match, but it reads that match's context and line from the text before the
// replacement, so the second announcement is stale; only "replaced match on line $" is spoken.
import { EditorState, Transaction, type Extension } from '@codemirror/state';
import { EditorView } from '@codemirror/view';

export const replaceAnnouncements: Extension = EditorState.transactionFilter.of((tr) => {
  if (!tr.docChanged || !tr.isUserEvent('input.replace') || tr.isUserEvent('input.replace.all')) return tr;
  const matchPrefix = `${tr.startState.phrase('current match')}. `;
  const effects = tr.effects.filter((e) => !(e.is(EditorView.announce) && e.value.startsWith(matchPrefix)));
  if (effects.length === tr.effects.length) return tr;
  return {
    changes: tr.changes,
    selection: tr.selection,
    effects,
    scrollIntoView: tr.scrollIntoView,
    annotations: [
      Transaction.userEvent.of(tr.annotation(Transaction.userEvent)!),
      ...(tr.annotation(Transaction.addToHistory) === false ? [Transaction.addToHistory.of(false)] : []),
    ],
  };
});
