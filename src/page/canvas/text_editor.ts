// In-place editing of a card text: an edit box laid exactly over the text box under the view's
// transform. Edits change only the card's text, until the next rebuild.
import { ROW_HEIGHT } from '../bridge/page_interface';
import { FONT_FAMILY, FONT_SIZE, PADDING_X } from './text_layout';

export interface EditTarget {
  /** Top-left of the text box in area pixels, its width in scene units, and the view's scale. */
  left: number;
  top: number;
  width: number;
  scale: number;
  alignRight: boolean;
  colour: string;
}

export interface EditHooks {
  /** Where the edited text lies now, or null when it has left the scene. */
  place(): EditTarget | null;
  /** Copies the box's content to the card text. */
  setText(text: string): void;
  closed(): void;
}

const MIN_FONT = 12;

export class TextEditor {
  private box: HTMLTextAreaElement | null = null;
  private hooks: EditHooks | null = null;

  constructor(private readonly container: HTMLElement) {}

  get element(): HTMLTextAreaElement | null {
    return this.box;
  }

  open(text: string, hooks: EditHooks): void {
    this.close();
    const place = hooks.place();
    if (!place) return;
    this.hooks = hooks;
    const box = document.createElement('textarea');
    box.className = 'graph-edit-box';
    box.spellcheck = false;
    box.wrap = 'off';
    box.setAttribute('autocomplete', 'off');
    box.style.fontFamily = FONT_FAMILY;
    this.box = box;
    this.layout(place);
    box.value = text;
    box.addEventListener('input', () => this.copy());
    box.addEventListener('keydown', (e) => this.onKey(e));
    box.addEventListener('paste', (e) => this.onPaste(e));
    this.container.appendChild(box);
    box.focus({ preventScroll: true });
    box.select();
  }

  /** Follows the text after a change of the view (called on every frame while open). */
  follow(): void {
    if (!this.box || !this.hooks) return;
    const place = this.hooks.place();
    if (!place) {
      this.discard();
      return;
    }
    this.layout(place);
  }

  private layout(p: EditTarget): void {
    const box = this.box!;
    const s = p.scale;
    const t = FONT_SIZE * s >= MIN_FONT ? s : MIN_FONT / FONT_SIZE;
    box.style.left = `${p.left}px`;
    box.style.top = `${p.top}px`;
    box.style.width = `${p.width * t}px`;
    box.style.height = `${ROW_HEIGHT * t}px`;
    box.style.padding = `0 ${PADDING_X * t}px`;
    box.style.fontSize = `${FONT_SIZE * t}px`;
    box.style.lineHeight = `${ROW_HEIGHT * t}px`;
    box.style.textAlign = p.alignRight ? 'right' : 'left';
    box.style.color = p.colour;
    box.style.transform = `scale(${s / t})`;
  }

  private copy(): void {
    if (this.box && this.hooks) this.hooks.setText(this.box.value);
  }

  private onKey(e: KeyboardEvent): void {
    if (e.key === 'Enter' && !e.isComposing) {
      e.preventDefault();
      const box = this.box!;
      const start = box.selectionStart;
      box.setRangeText('\n\u200b', start, box.selectionEnd, 'end');
      box.setSelectionRange(start + 1, start + 1);
      this.copy();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      this.close();
    }
  }

  private onPaste(e: ClipboardEvent): void {
    e.preventDefault();
    const box = this.box!;
    const text = (e.clipboardData?.getData('text/plain') ?? '').replace(/\r\n?/g, '\n');
    box.setRangeText(text, box.selectionStart, box.selectionEnd, 'end');
    this.copy();
  }

  /** Closes the box, keeping its content on the card ("\n", an emptied box, leaves an empty text). */
  close(): void {
    if (!this.box || !this.hooks) return;
    const value = this.box.value;
    this.hooks.setText(value === '\n' ? '' : value);
    this.discard();
  }

  /** Removes the box without copying (its text is gone with a rebuild). */
  discard(): void {
    const box = this.box;
    const hooks = this.hooks;
    this.box = null;
    this.hooks = null;
    if (box) {
      const hadFocus = document.activeElement === box;
      box.remove();
      if (hadFocus) (document.activeElement as HTMLElement | null)?.blur?.();
    }
    hooks?.closed();
  }
}
