// The wheel and the keys over the graph. Every wheel event over the area is the canvas's: large
// vertical steps and any step with Shift, Ctrl or Meta zoom around the pointer, the rest pan (rules
// in view_math.ts). Space held anywhere in the window turns every press into a pan; Esc closes the
// in-place editor.
import type { CanvasContext } from './canvas_context';
import { wheelPan, wheelZoom, wheelZooms } from '../input/view_math';

export function attachWheelAndKeys(c: CanvasContext): void {
  const { area, layers, tooltip, editing, state } = c;

  area.addEventListener(
    'wheel',
    (e) => {
      e.preventDefault();
      const unit = e.deltaMode === 1 ? 40 : e.deltaMode === 2 ? layers.height || 800 : 1;
      const dx = e.deltaX * unit;
      const dy = e.deltaY * unit;
      if (wheelZooms(dx, dy, e.shiftKey, e.ctrlKey, e.metaKey)) {
        const p = layers.localPoint(e);
        const next = wheelZoom(state.view, dx, dy, p.x, p.y);
        if (next) c.setView(next.x, next.y, next.scale);
      } else {
        const next = wheelPan(state.view, dx, dy);
        c.setView(next.x, next.y, next.scale);
      }
    },
    { passive: false },
  );

  window.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && editing.current) {
      editing.close();
      return;
    }
    if (e.code === 'Space' && !editing.current && !state.spaceHeld) {
      state.spaceHeld = true;
      tooltip.hide();
      c.updateCursor(null);
    }
  });
  window.addEventListener('keyup', (e) => {
    if (e.code === 'Space' && state.spaceHeld) {
      state.spaceHeld = false;
      c.updateCursor(null);
    }
  });
  window.addEventListener('blur', () => {
    state.spaceHeld = false;
  });
}
