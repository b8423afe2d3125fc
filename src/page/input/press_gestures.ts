// The rules of presses on the graph, without the browser: a press pans once it moves more than
// the drag threshold (unless it began on an editable text with the left or right button and
// neither Space nor the middle button), two quick taps on an editable text open it for editing,
// and two fingers pinch-zoom around their midpoint. The canvas feeds it pointer facts and applies
// what it answers; unit tests drive it directly.
import { clampScale, zoomAround, type ViewTransform } from './view_math';

export const DRAG_THRESHOLD = 2;
/** A tap is a left press released within this time without moving. */
export const TAP_PRESS_MS = 170;
/** A second tap that starts within this time of the first one's release opens the text. */
export const TAP_GAP_MS = 120;

export interface PointerFacts {
  pointerId: number;
  touch: boolean;
  /** Position in area pixels. */
  x: number;
  y: number;
}

export interface PressFacts<T> extends PointerFacts {
  /** 0 left, 1 middle, 2 right; a finger counts as the left button. */
  button: number;
  time: number;
  shift: boolean;
  /** The in-place editor was open when the press came (the press closes it). */
  editing: boolean;
  spaceHeld: boolean;
  /** The editable card text under the press, if any. */
  editable: T | null;
  view: ViewTransform;
}

interface Press<T> {
  pointerId: number;
  x: number;
  y: number;
  button: number;
  time: number;
  pannable: boolean;
  tapText: T | null;
  moved: boolean;
  panning: boolean;
  startView: ViewTransform;
}

interface Pinch {
  startDistance: number;
  startMid: { x: number; y: number };
  startView: ViewTransform;
}

const distance = (a: { x: number; y: number }, b: { x: number; y: number }) => Math.hypot(a.x - b.x, a.y - b.y);
const middle = (a: { x: number; y: number }, b: { x: number; y: number }) => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });

export class PressGestures<T> {
  private press: Press<T> | null = null;
  private lastTapUp: number | null = null;
  private readonly touches = new Map<number, { x: number; y: number }>();
  private pinch: Pinch | null = null;

  /**
   * A pointer went down. Registers fingers (a second one starts a pinch and drops the press);
   * true when this pointer begins a press, which the canvas then reports with beginPress.
   */
  pointerDown(p: PointerFacts, view: ViewTransform): boolean {
    if (p.touch) {
      this.touches.set(p.pointerId, { x: p.x, y: p.y });
      if (this.touches.size === 2) {
        this.press = null;
        const [a, b] = [...this.touches.values()];
        this.pinch = { startDistance: Math.max(1, distance(a, b)), startMid: middle(a, b), startView: { ...view } };
        return false;
      }
      return this.touches.size <= 2 && this.pinch === null;
    }
    return this.press === null;
  }

  /** Starts the press; answers the selection it makes (undefined: the selection stays). */
  beginPress(f: PressFacts<T>): { select?: T | null } {
    const button = f.touch ? 0 : f.button;
    let select: T | null | undefined;
    if ((button === 0 || button === 2) && !f.spaceHeld && !f.editing) {
      if (f.editable !== null) select = f.editable;
      else if (!f.shift) select = null;
    }
    this.press = {
      pointerId: f.pointerId, x: f.x, y: f.y, button, time: f.time,
      pannable: f.editing || f.spaceHeld || button === 1 || f.editable === null,
      tapText: button === 0 && !f.editing && !f.spaceHeld ? f.editable : null,
      moved: false, panning: false, startView: { ...f.view },
    };
    return select === undefined ? {} : { select };
  }

  /**
   * A pointer moved. Answers the view a pan or pinch now gives (or null), and whether a pinch took
   * the movement (then it is not a hover either).
   */
  pointerMove(p: PointerFacts): { view: ViewTransform | null; pinching: boolean } {
    if (p.touch && this.touches.has(p.pointerId)) {
      this.touches.set(p.pointerId, { x: p.x, y: p.y });
      if (this.pinch && this.touches.size === 2) {
        const [a, b] = [...this.touches.values()];
        const pinch = this.pinch;
        const scale = clampScale(pinch.startView.scale * (distance(a, b) / pinch.startDistance));
        const mid = middle(a, b);
        const zoomed = zoomAround(pinch.startView, scale, pinch.startMid.x, pinch.startMid.y);
        return { view: { x: zoomed.x + mid.x - pinch.startMid.x, y: zoomed.y + mid.y - pinch.startMid.y, scale }, pinching: true };
      }
    }
    const press = this.press;
    if (!press || press.pointerId !== p.pointerId) return { view: null, pinching: false };
    const dx = p.x - press.x;
    const dy = p.y - press.y;
    if (!press.moved && Math.hypot(dx, dy) > DRAG_THRESHOLD) {
      press.moved = true;
      if (press.pannable) press.panning = true;
    }
    if (!press.panning) return { view: null, pinching: false };
    return { view: { x: press.startView.x + dx, y: press.startView.y + dy, scale: press.startView.scale }, pinching: false };
  }

  /**
   * A pointer went up or was cancelled. Answers whether it ended the press, and the text a double
   * tap opens for editing.
   */
  pointerUp(p: { pointerId: number; touch: boolean; time: number }): { ended: boolean; open: T | null } {
    if (p.touch) {
      this.touches.delete(p.pointerId);
      if (this.pinch) {
        if (this.touches.size === 0) this.pinch = null;
        return { ended: false, open: null };
      }
    }
    const done = this.press;
    if (!done || done.pointerId !== p.pointerId) return { ended: false, open: null };
    this.press = null;
    let open: T | null = null;
    if (done.button === 0) {
      const tap = done.tapText !== null && !done.moved && p.time - done.time < TAP_PRESS_MS;
      if (tap && this.lastTapUp !== null && done.time - this.lastTapUp < TAP_GAP_MS) {
        this.lastTapUp = null;
        open = done.tapText;
      } else {
        this.lastTapUp = tap ? p.time : null;
      }
    }
    return { ended: true, open };
  }

  /** The pointer shape: a closed hand while a pannable press is down, the arrow over what edits. */
  cursor(spaceHeld: boolean, overEditable: boolean): 'grab' | 'grabbing' | 'default' {
    const press = this.press;
    if (press && (press.pannable || press.panning)) return 'grabbing';
    if (press) return 'default';
    if (!spaceHeld && overEditable) return 'default';
    return 'grab';
  }

  get panning(): boolean {
    return this.press?.panning ?? false;
  }
}
