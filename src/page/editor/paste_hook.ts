// Pasted JSON and XML go in pretty-printed. The hook sees the paste before the editor's own handling
// and only takes it over when the formatter found a kind and changed the text.
import { EditorView } from '@codemirror/view';
import { Annotation, Prec, Text, type Extension } from '@codemirror/state';
import type { PasteFormat } from '../bridge/editor_bridge';

export type PasteFormatter = (text: string, enhanced: boolean) => PasteFormat;

/** On the transaction of a formatted paste: where the formatted text starts in the new document, and the text. */
export const formattedPaste = Annotation.define<{ from: number; text: string }>();

/** Replaces the main range by the formatted text; returns whether the paste was taken over. */
export function reformatPaste(
  view: EditorView,
  event: ClipboardEvent,
  format: PasteFormatter,
  enhanced: boolean,
): boolean {
  const data = event.clipboardData;
  if (!data) return false;
  const text = data.getData('text/plain');
  if (!text) return false;
  const { formatted, type, lines } = format(text, enhanced);
  if (type === 'unknown' || formatted === text) return false;
  const main = view.state.selection.main;
  // No selection, user event or scroll: a cursor stays before the text, a selection covers it.
  // Lines the formatter already found spare the editor splitting a long text itself.
  view.dispatch({
    changes: { from: main.from, to: main.to, insert: lines?.length ? Text.of(lines as string[]) : formatted },
    annotations: formattedPaste.of({ from: main.from, text: formatted }),
  });
  // Marked only once the change is in, so a failure above leaves the paste to the editor.
  event.preventDefault();
  return true;
}

export function pasteHook(format: PasteFormatter, getEnhanced: () => boolean): Extension {
  return Prec.highest(
    EditorView.domEventHandlers({
      paste(event, view) {
        try {
          return reformatPaste(view, event, format, getEnhanced());
        } catch (error) {
          // The editor's own paste still runs.
          console.error(error);
          return false;
        }
      },
    }),
  );
}
