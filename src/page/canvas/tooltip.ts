// The hover tooltip: one dark box for the window that shows the full text of the card text under
// the pointer, 30 pixels below it, wrapped at the window's right edge, flipped left or up where it
// does not fit.
import { ROW_HEIGHT } from '../bridge/page_interface';

const ID_CHARS = '0123456789abcdefghijklmnopqrstuvwxyz';

function randomId(): string {
  const bytes = new Uint8Array(8);
  crypto.getRandomValues(bytes);
  let id = '';
  for (const b of bytes) id += ID_CHARS[b % 36];
  return id;
}

export class GraphTooltip {
  readonly id = randomId();
  private active: (() => string) | null = null;
  private activeKey: string | null = null;

  constructor() {
    this.element();
  }

  /** The box, made again if it has gone missing. */
  element(): HTMLElement {
    let el = document.getElementById(this.id);
    if (!el) {
      el = document.createElement('div');
      el.id = this.id;
      el.className = 'graph-tooltip';
      el.style.display = 'none';
      el.style.overflowWrap = 'break-word';
      document.body.appendChild(el);
    }
    return el;
  }

  get visible(): boolean {
    const el = document.getElementById(this.id);
    return !!el && el.style.display !== 'none';
  }

  /** Hover report: a text (its key and a reader of its current text), or anything else (null). */
  hover(key: string | null, read: (() => string) | null): void {
    if (key !== null && key === this.activeKey) return;
    if (key === null || read === null) {
      this.hide();
      return;
    }
    this.activeKey = key;
    this.active = read;
  }

  /**
   * Pointer movement at window position (px, py). The box starts at the pointer and wraps only where
   * it would pass the window's right edge; when even the wrapped box does not fit there, it goes left
   * of the pointer, wrapping at the left edge instead. It never leaves the window.
   */
  move(px: number, py: number): void {
    if (!this.active) return;
    const el = this.element();
    const text = this.active();
    el.textContent = text;
    const viewWidth = document.documentElement.clientWidth;
    const viewHeight = document.documentElement.clientHeight;
    const { min, max } = this.widths(text);
    // A box given `space` wraps at its edge, but never narrower than its longest word.
    const wrapped = (space: number) => Math.min(max, Math.max(min, space));
    let width = wrapped(viewWidth - px);
    let left = px;
    if (px + width > viewWidth) {
      width = wrapped(px);
      left = px - width;
    }
    // A word longer than the window is broken inside it (overflow-wrap), so the box fits.
    width = Math.min(width, viewWidth);
    left = Math.max(0, Math.min(left, viewWidth - width));
    const widthStyle = width >= max ? 'max-content' : `${width}px`;
    const height = this.heightAt(widthStyle);
    let top = py + ROW_HEIGHT;
    if (top + height > viewHeight) top = Math.max(0, py - height - ROW_HEIGHT);
    el.style.width = widthStyle;
    el.style.left = `${left}px`;
    el.style.top = `${top}px`;
    el.style.display = 'block';
  }

  hide(): void {
    this.active = null;
    this.activeKey = null;
    const el = document.getElementById(this.id);
    if (el) el.style.display = 'none';
  }

  private measurer: HTMLElement | null = null;
  private measured: { text: string; min: number; max: number } | null = null;

  // A hidden twin of the box, for sizes at a given width.
  private measureBox(text: string): HTMLElement {
    if (!this.measurer || !this.measurer.isConnected) {
      this.measurer = document.createElement('div');
      this.measurer.className = 'graph-tooltip tooltip-measure';
      this.measurer.setAttribute('aria-hidden', 'true');
      this.measurer.style.overflowWrap = 'break-word';
      document.body.appendChild(this.measurer);
      this.measured = null;
    }
    if (this.measurer.textContent !== text) this.measurer.textContent = text;
    return this.measurer;
  }

  /** The box's width on one line (max) and at its longest word (min), padding included. */
  private widths(text: string): { min: number; max: number } {
    const box = this.measureBox(text);
    if (this.measured?.text !== text) {
      box.style.width = 'min-content';
      const min = box.getBoundingClientRect().width;
      box.style.width = 'max-content';
      const max = box.getBoundingClientRect().width;
      this.measured = { text, min, max };
    }
    return this.measured;
  }

  private heightAt(width: string): number {
    const box = this.measurer!;
    box.style.width = width;
    return box.getBoundingClientRect().height;
  }
}
