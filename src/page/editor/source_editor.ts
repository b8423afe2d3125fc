// The source editor: CodeMirror with exactly the features, look and keys this program gives it.
// Every change of the text re-chooses the language and is reported to the graph; every explicit
// selection change brings the card under the cursor into view.
import { EditorState, type Extension, type Text } from '@codemirror/state';
import {
  EditorView, crosshairCursor, drawSelection, dropCursor, highlightActiveLine, highlightActiveLineGutter,
  lineNumbers, placeholder, rectangularSelection, type ViewUpdate,
} from '@codemirror/view';
import { history } from '@codemirror/commands';
import { bracketMatching, codeFolding, foldGutter, indentOnInput, indentUnit } from '@codemirror/language';
import { autocompletion, closeBrackets } from '@codemirror/autocomplete';
import { highlightSelectionMatches, search } from '@codemirror/search';
import { isJsonText, isXmlText } from '../bridge/text_crossing';
import { formatPaste } from '../bridge/editor_bridge';
import { languageSwitch, type ContentTests } from './language_choice';
import { crossUpdate, settleUpdate } from './document_crossing';
import { editorTheme } from './editor_theme';
import { editorKeys } from './editor_keys';
import { specialChars } from './special_chars';
import { EDITOR_PHRASES } from './search_phrases';
import { replaceAnnouncements } from './search_announcements';
import { pasteHook, type PasteFormatter } from './paste_hook';
import { followCursor, type CardFocus } from './cursor_path';
import { syntaxCompletion } from './syntax_completion';

export const PLACEHOLDER_TEXT = '敢不敢把json/xml/yaml/url贴这里';

export interface SourceEditorDeps<Card = unknown> extends CardFocus<Card> {
  /** The nested-decoding setting, read at the moment of each paste. */
  getEnhanced(): boolean;
  /**
   * The whole document ("\n" breaks), whenever its text differs from the last one reported. It is
   * given as the editor keeps it, in chunks: joining it into one string is left to whoever needs that.
   */
  onTextChange(doc: Text): void;
  /** Engine functions; replaceable for tests. */
  contentTests?: ContentTests;
  formatPaste?: PasteFormatter;
}

export interface SourceEditor {
  view: EditorView;
}

function changeReporter<Card>(deps: SourceEditorDeps<Card>): Extension {
  let lastReported: Text | null = null;
  // A cursor placed beyond the parsed part of a long document: its card follows once the parse
  // reaches it (the latest cursor then counts).
  let cursorWaiting = false;
  const follow = (state: EditorState, budgetMs?: number) => {
    try {
      cursorWaiting = followCursor(state, deps, budgetMs) === null;
    } catch (error) {
      cursorWaiting = false;
      console.error('update listener:', error);
    }
  };
  // The parse's own slices bring it there; a look costs no further parse work.
  const completion = syntaxCompletion({
    onProgress(view) {
      if (cursorWaiting) follow(view.state, 0);
    },
    wanted: () => cursorWaiting,
  });
  const listener = EditorView.updateListener.of((update: ViewUpdate) => {
    if (update.docChanged) {
      settleUpdate(update.transactions[update.transactions.length - 1]);
      const doc = update.state.doc;
      if (lastReported === null ? doc.length > 0 : !doc.eq(lastReported)) {
        lastReported = doc;
        try {
          deps.onTextChange(doc);
        } catch (error) {
          console.error(error);
        }
      }
    }
    // After the graph has been rebuilt from the new text, within the same update. A new text that
    // does not move the cursor (a paste) drops a card still waiting, as it shows the graph anew.
    // A typed key spends no parse work on its card: beyond the parsed part, the card follows later.
    if (update.selectionSet) follow(update.state, update.docChanged ? 0 : undefined);
    else if (update.docChanged) cursorWaiting = false;
  });
  return [listener, completion];
}

// The folded range's placeholder opens on the press, not the click: focusing the editor may move the
// cursor into the folded line before the button is released, which redraws the placeholder, and a
// click whose press and release hit different elements never reaches either.
function foldPlaceholder(view: EditorView, onclick: (event: Event) => void): HTMLElement {
  const element = document.createElement('span');
  element.textContent = '…';
  element.setAttribute('aria-label', view.state.phrase('folded code'));
  element.title = view.state.phrase('unfold');
  element.className = 'cm-foldPlaceholder';
  element.onmousedown = (event) => {
    if (event.button !== 0) return;
    onclick(event); // also keeps the press from moving the cursor
    view.focus();
  };
  return element;
}

export function sourceEditorExtensions<Card>(deps: SourceEditorDeps<Card>): Extension {
  const tests = deps.contentTests ?? { isJsonText, isXmlText };
  return [
    // Each update: the text crosses into the engine, the language is chosen from that copy, and the
    // change reporter below has the graph rebuilt from it.
    languageSwitch(tests, 'json', deps.contentTests ? undefined : crossUpdate).extension,
    EditorState.tabSize.of(2),
    indentUnit.of('  '),
    EditorState.phrases.of(EDITOR_PHRASES),
    placeholder(PLACEHOLDER_TEXT),

    lineNumbers(),
    foldGutter({ openText: '⌄', closedText: '›' }),
    codeFolding({ placeholderDOM: foldPlaceholder }),
    highlightActiveLineGutter(),
    highlightActiveLine(),
    specialChars(),
    drawSelection({ cursorBlinkRate: 1200, drawRangeCursor: true }),
    dropCursor(),
    EditorState.allowMultipleSelections.of(true),
    rectangularSelection({ eventFilter: (e) => e.altKey && e.button === 0 }),
    crosshairCursor({ key: 'Alt' }),
    EditorView.clickAddsSelectionRange.of((e) => e.ctrlKey),
    EditorView.dragMovesSelection.of((e) => !e.ctrlKey),

    history({ minDepth: 100, newGroupDelay: 500 }),
    indentOnInput(),
    bracketMatching({ afterCursor: true, brackets: '()[]{}', maxScanDistance: 10000 }),
    closeBrackets(),
    autocompletion({
      activateOnTyping: true,
      activateOnTypingDelay: 100,
      maxRenderedOptions: 100,
      selectOnOpen: true,
      closeOnBlur: true,
      defaultKeymap: false,
    }),
    highlightSelectionMatches({
      minSelectionLength: 1,
      maxMatches: 100,
      wholeWords: false,
      highlightWordAroundCursor: false,
    }),
    search({ top: false, caseSensitive: false, regexp: false, wholeWord: false, literal: false }),
    replaceAnnouncements,

    editorKeys(),
    pasteHook(deps.formatPaste ?? formatPaste, deps.getEnhanced),
    changeReporter(deps),
    editorTheme,
  ];
}

/** Creates the empty editor (JSON highlighting) filling parent; it does not take focus. */
export function createSourceEditor<Card>(parent: HTMLElement, deps: SourceEditorDeps<Card>): SourceEditor {
  const state = EditorState.create({ doc: '', extensions: sourceEditorExtensions(deps) });
  const view = new EditorView({ state, parent });
  return { view };
}
