// The key table, written out with the Windows bindings so every platform gets the same keys
// (the library would otherwise pick Mac or Linux variants by platform).
import { keymap, type KeyBinding } from '@codemirror/view';
import { Prec, type Extension } from '@codemirror/state';
import {
  addCursorAbove, addCursorBelow, copyLineDown, copyLineUp, cursorCharLeft, cursorCharRight, cursorDocEnd,
  cursorDocStart, cursorGroupLeft, cursorGroupRight, cursorLineBoundaryBackward, cursorLineBoundaryForward,
  cursorLineDown, cursorLineUp, cursorMatchingBracket, cursorPageDown, cursorPageUp, cursorSyntaxLeft,
  cursorSyntaxRight, deleteCharBackward, deleteCharForward, deleteGroupBackward, deleteGroupForward, deleteLine,
  indentLess, indentMore, indentSelection, insertBlankLine, insertNewlineAndIndent, moveLineDown, moveLineUp, redo,
  redoSelection, selectAll, selectCharLeft, selectCharRight, selectDocEnd, selectDocStart, selectGroupLeft,
  selectGroupRight, selectLine, selectLineBoundaryBackward, selectLineBoundaryForward, selectLineDown, selectLineUp,
  selectPageDown, selectPageUp, selectParentSyntax, selectSyntaxLeft, selectSyntaxRight, simplifySelection,
  toggleBlockComment, toggleComment, toggleTabFocusMode, undo, undoSelection,
} from '@codemirror/commands';
import { foldAll, foldCode, unfoldAll, unfoldCode } from '@codemirror/language';
import {
  acceptCompletion, closeCompletion, deleteBracketPair, moveCompletionSelection, startCompletion,
} from '@codemirror/autocomplete';
import {
  closeSearchPanel, findNext, findPrevious, gotoLine, openSearchPanel, selectNextOccurrence, selectSelectionMatches,
} from '@codemirror/search';
import { openLintPanel } from '@codemirror/lint';

const SEARCH_SCOPE = 'editor search-panel';

// Order matters where keys repeat: Esc first reduces the selection, then closes the search panel.
export const editorBindings: readonly KeyBinding[] = [
  { key: 'Backspace', run: deleteBracketPair },

  { key: 'ArrowLeft', run: cursorCharLeft, shift: selectCharLeft, preventDefault: true },
  { key: 'Ctrl-ArrowLeft', run: cursorGroupLeft, shift: selectGroupLeft, preventDefault: true },
  { key: 'ArrowRight', run: cursorCharRight, shift: selectCharRight, preventDefault: true },
  { key: 'Ctrl-ArrowRight', run: cursorGroupRight, shift: selectGroupRight, preventDefault: true },
  { key: 'ArrowUp', run: cursorLineUp, shift: selectLineUp, preventDefault: true },
  { key: 'ArrowDown', run: cursorLineDown, shift: selectLineDown, preventDefault: true },
  { key: 'PageUp', run: cursorPageUp, shift: selectPageUp },
  { key: 'PageDown', run: cursorPageDown, shift: selectPageDown },
  { key: 'Home', run: cursorLineBoundaryBackward, shift: selectLineBoundaryBackward, preventDefault: true },
  { key: 'Ctrl-Home', run: cursorDocStart, shift: selectDocStart },
  { key: 'End', run: cursorLineBoundaryForward, shift: selectLineBoundaryForward, preventDefault: true },
  { key: 'Ctrl-End', run: cursorDocEnd, shift: selectDocEnd },
  { key: 'Enter', run: insertNewlineAndIndent, shift: insertNewlineAndIndent },
  { key: 'Ctrl-Enter', run: insertBlankLine },
  { key: 'Ctrl-a', run: selectAll },
  { key: 'Backspace', run: deleteCharBackward, shift: deleteCharBackward, preventDefault: true },
  { key: 'Delete', run: deleteCharForward, preventDefault: true },
  { key: 'Ctrl-Backspace', run: deleteGroupBackward, preventDefault: true },
  { key: 'Ctrl-Delete', run: deleteGroupForward, preventDefault: true },

  { key: 'Tab', run: indentMore, shift: indentLess },
  { key: 'Ctrl-]', run: indentMore },
  { key: 'Ctrl-[', run: indentLess },
  { key: 'Ctrl-Alt-\\', run: indentSelection },
  { key: 'Alt-ArrowUp', run: moveLineUp },
  { key: 'Alt-ArrowDown', run: moveLineDown },
  { key: 'Shift-Alt-ArrowUp', run: copyLineUp },
  { key: 'Shift-Alt-ArrowDown', run: copyLineDown },
  { key: 'Ctrl-Alt-ArrowUp', run: addCursorAbove },
  { key: 'Ctrl-Alt-ArrowDown', run: addCursorBelow },
  { key: 'Shift-Ctrl-k', run: deleteLine },
  { key: 'Alt-l', run: selectLine },
  { key: 'Ctrl-i', run: selectParentSyntax, preventDefault: true },
  { key: 'Alt-ArrowLeft', run: cursorSyntaxLeft, shift: selectSyntaxLeft },
  { key: 'Alt-ArrowRight', run: cursorSyntaxRight, shift: selectSyntaxRight },
  { key: 'Shift-Ctrl-\\', run: cursorMatchingBracket },
  { key: 'Escape', run: simplifySelection },
  { key: 'Ctrl-/', run: toggleComment },
  { key: 'Shift-Alt-a', run: toggleBlockComment },
  { key: 'Ctrl-m', run: toggleTabFocusMode },

  { key: 'Ctrl-z', run: undo, preventDefault: true },
  { key: 'Ctrl-y', run: redo, preventDefault: true },
  { key: 'Ctrl-u', run: undoSelection, preventDefault: true },
  { key: 'Alt-u', run: redoSelection, preventDefault: true },

  { key: 'Ctrl-Shift-[', run: foldCode },
  { key: 'Ctrl-Shift-]', run: unfoldCode },
  { key: 'Ctrl-Alt-[', run: foldAll },
  { key: 'Ctrl-Alt-]', run: unfoldAll },

  // Diagnostics: only the panel; no diagnostics are produced, and F8 is left unbound.
  { key: 'Ctrl-Shift-m', run: openLintPanel, preventDefault: true },

  { key: 'Ctrl-f', run: openSearchPanel, scope: SEARCH_SCOPE },
  { key: 'F3', run: findNext, shift: findPrevious, scope: SEARCH_SCOPE, preventDefault: true },
  { key: 'Ctrl-g', run: findNext, shift: findPrevious, scope: SEARCH_SCOPE, preventDefault: true },
  { key: 'Escape', run: closeSearchPanel, scope: SEARCH_SCOPE },
  { key: 'Ctrl-Shift-l', run: selectSelectionMatches },
  { key: 'Ctrl-Alt-g', run: gotoLine },
  { key: 'Ctrl-d', run: selectNextOccurrence, preventDefault: true },
];

// While the completion list is open it takes these keys first.
export const completionBindings: readonly KeyBinding[] = [
  { key: 'Ctrl-Space', run: startCompletion },
  { key: 'Escape', run: closeCompletion },
  { key: 'ArrowDown', run: moveCompletionSelection(true) },
  { key: 'ArrowUp', run: moveCompletionSelection(false) },
  { key: 'PageDown', run: moveCompletionSelection(true, 'page') },
  { key: 'PageUp', run: moveCompletionSelection(false, 'page') },
  { key: 'Enter', run: acceptCompletion },
];

export function editorKeys(): Extension {
  return [Prec.highest(keymap.of(completionBindings as KeyBinding[])), keymap.of(editorBindings as KeyBinding[])];
}
