// Carries the editor's syntax parse on to the end of the document in short slices between frames
// and input. CodeMirror on its own parses a long document only as far as the view needs; while the
// view lies past that point (after a large paste the cursor sits at the end) every transaction spends
// up to 20 ms trying to reach it, and its background parse stops after 3 s of every 30 s, which a
// document of some megabytes outlasts. Finishing the parse makes keys cheap again, highlights the
// whole text, and lets the cursor's card path (read from the tree) be found anywhere.
import { ViewPlugin, type EditorView, type ViewUpdate } from '@codemirror/view';
import { ensureSyntaxTree, syntaxTree, syntaxTreeAvailable } from '@codemirror/language';
import type { Extension } from '@codemirror/state';

// Parse work per slice: short, so a key or a frame that arrives meanwhile is hardly held up.
const SLICE_MS = 8;
// The part below the view parsed (and shown) before the rest.
const VIEW_AHEAD = 20_000;
// Typing pauses the slices for this long: keys come first, the parse goes on between bursts.
const TYPING_PAUSE_MS = 400;
// Documents up to this many units are parsed to the end on their own (a 1 MB document, pretty-printed,
// takes a few seconds). Beyond it the whole parse costs a minute of work and tens of megabytes, so the
// slices run only while `wanted` says so (a cursor waits for its card), and the view keeps
// CodeMirror's own parse.
export const WHOLE_PARSE_UNITS = 2_000_000;

export interface SyntaxCompletionHooks {
  /** Runs after each slice, with the view (its tree may reach further than before); it may dispatch. */
  onProgress?(view: EditorView): void;
  /** Whether a document above WHOLE_PARSE_UNITS should be parsed on now. */
  wanted?(): boolean;
}

export function syntaxCompletion({ onProgress = () => {}, wanted = () => false }: SyntaxCompletionHooks = {}): Extension {
  return ViewPlugin.fromClass(class {
    private timer: ReturnType<typeof setTimeout> | null = null;
    private frame: number | null = null;
    private quietUntil = 0;

    constructor(readonly view: EditorView) {
      this.schedule();
    }

    update(update: ViewUpdate): void {
      if (update.transactions.some((tr) => tr.isUserEvent('input') || tr.isUserEvent('delete'))) {
        this.quietUntil = Date.now() + TYPING_PAUSE_MS;
      }
      if (update.docChanged || update.viewportChanged || update.selectionSet) this.schedule();
    }

    // The first slice after a change waits for the frame that shows the change.
    schedule(): void {
      if (this.timer !== null || this.frame !== null) return;
      if (syntaxTreeAvailable(this.view.state)) return;
      this.frame = requestAnimationFrame(() => {
        this.frame = null;
        this.next();
      });
    }

    next(): void {
      if (this.timer === null) this.timer = setTimeout(() => this.slice(), 0);
    }

    slice(): void {
      this.timer = null;
      const wait = this.quietUntil - Date.now();
      if (wait > 0) {
        this.timer = setTimeout(() => this.slice(), wait);
        return;
      }
      const { view } = this;
      const { state } = view;
      const length = state.doc.length;
      if (!syntaxTreeAvailable(state, length) && (length <= WHOLE_PARSE_UNITS || wanted())) {
        const viewEnd = Math.min(length, view.viewport.to + VIEW_AHEAD);
        const target = syntaxTreeAvailable(state, viewEnd) ? length : viewEnd;
        const tree = ensureSyntaxTree(state, target, SLICE_MS);
        // A tree reaching the target goes into the state, so the view highlights with it.
        if (tree && tree !== syntaxTree(state)) view.dispatch({});
        if (!tree || target < length) this.next();
      }
      onProgress(view);
    }

    destroy(): void {
      if (this.timer !== null) clearTimeout(this.timer);
      if (this.frame !== null) cancelAnimationFrame(this.frame);
    }
  });
}
