// The view transform and the wheel's zoom and pan rules.

export interface ViewTransform {
  x: number;
  y: number;
  scale: number;
}

export const MIN_SCALE = 0.3;
export const MAX_SCALE = 3;
const ZOOM_THRESHOLD = 17;
const ZOOM_SPEED = 0.5;
const PAN_DAMP = 50;

export function wheelZooms(dx: number, dy: number, shift: boolean, ctrl: boolean, meta: boolean): boolean {
  return shift || ctrl || meta || (dx === 0 && Math.abs(dy) > ZOOM_THRESHOLD);
}

/** The view after a zoom step centred on the pointer (px, py), or null when nothing changes. */
export function wheelZoom(view: ViewTransform, dx: number, dy: number, px: number, py: number): ViewTransform | null {
  const d = dy !== 0 ? dy : dx;
  const k = dy !== 0 ? 8 : 20;
  if (d === 0) return null;
  const f = Math.min(2, Math.max(0.5, 1 - (Math.abs(d) / (4 * k)) * ZOOM_SPEED));
  const scale = clampScale(d > 0 ? view.scale * f : view.scale / f);
  if (scale === view.scale) return null;
  return zoomAround(view, scale, Math.round(px), Math.round(py));
}

/** Scales to `scale` keeping the scene point under (px, py) in place. */
export function zoomAround(view: ViewTransform, scale: number, px: number, py: number): ViewTransform {
  const sx = (px - view.x) / view.scale;
  const sy = (py - view.y) / view.scale;
  return { x: px - sx * scale, y: py - sy * scale, scale };
}

function damp(d: number): number {
  const m = Math.abs(d);
  return m > PAN_DAMP ? Math.sign(d) * Math.max(PAN_DAMP, m / 3) : d;
}

export function wheelPan(view: ViewTransform, dx: number, dy: number): ViewTransform {
  return { x: view.x + Math.round(-damp(dx)), y: view.y + Math.round(-damp(dy)), scale: view.scale };
}

export function clampScale(scale: number): number {
  return Math.min(MAX_SCALE, Math.max(MIN_SCALE, scale));
}
