// The hover tooltip: one dark box for the window that shows the full text of the card text under
// the pointer, 30 pixels below it, flipped left or up at the window's edges.
import { ROW_HEIGHT } from './graph_scene';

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
      el.className = 'tooltip-plugin';
      el.style.display = 'none';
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

  /** Pointer movement at window position (px, py). */
  move(px: number, py: number): void {
    if (!this.active) return;
    const el = this.element();
    const text = this.active();
    el.textContent = text;
    const { width: w, height: h } = this.measure(text);
    let left = px;
    let top = py + ROW_HEIGHT;
    if (left + w > document.documentElement.clientWidth) left = px - w;
    if (top + h > document.documentElement.clientHeight) top = py - h - ROW_HEIGHT;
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

  private measure(text: string): { width: number; height: number } {
    if (!this.measurer || !this.measurer.isConnected) {
      this.measurer = document.createElement('div');
      this.measurer.className = 'tooltip-plugin tooltip-measure';
      this.measurer.setAttribute('aria-hidden', 'true');
      document.body.appendChild(this.measurer);
    }
    this.measurer.textContent = text;
    const rect = this.measurer.getBoundingClientRect();
    return { width: rect.width, height: rect.height };
  }
}
