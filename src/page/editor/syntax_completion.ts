// Carries the editor's syntax parse on, in short slices between frames and input, while something
// needs a part of the document it has not reached: a cursor waiting for its card. CodeMirror on its
// own parses a long document only as far as the view needs, within a budget (3 s of every 30 s),
// which a document of some megabytes outlasts, so a cursor far down would otherwise get no card path.
// The parse is not carried to the end of every document: measured in WebKitGTK, doing so for a 1 MB
// document made the keys typed meanwhile no faster, and at 10 MB it took a minute of work and about
// 120 MB more resident memory.
import { ViewPlugin, type EditorView, type ViewUpdate } from '@codemirror/view';
import { ensureSyntaxTree, syntaxTree, syntaxTreeAvailable } from '@codemirror/language';
import type { Extension } from '@codemirror/state';

// Parse work per slice: short, so a key or a frame that arrives meanwhile is hardly held up.
const SLICE_MS = 8;
// The part below the view parsed (and shown) before the rest.
const VIEW_AHEAD = 20_000;
// Typing pauses the slices for this long: keys come first, the parse goes on once typing rests.
const TYPING_PAUSE_MS = 1500;

export interface SyntaxCompletionHooks {
  /** Runs after each slice, with the view (its tree may reach further than before); it may dispatch. */
  onProgress?(view: EditorView): void;
  /** Whether the parse should go on now. */
  wanted(): boolean;
}

export function syntaxCompletion({ onProgress = () => {}, wanted }: SyntaxCompletionHooks): Extension {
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

    // The first slice after a change waits for the frame that shows the change (and for the update's
    // listeners, which say whether a cursor waits).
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
      if (!syntaxTreeAvailable(state, length) && wanted()) {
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
