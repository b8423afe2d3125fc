// Pointer input over the graph: presses, drags and taps and two-finger pinches go through the press
// rules (press_gestures.ts), which answer the view and the text to open; movement also reports the
// text under the pointer to the tooltip. A press takes focus from the editor pane, and the right
// button opens no context menu over the graph.
import type { CanvasContext } from './canvas_context';
import { textKey } from './card_geometry';
import type { Hit } from './hit_test';

export function attachPointerInput(c: CanvasContext): void {
  const { area, layers, scene, tooltip, editing, gestures, state } = c;
  const overlay = layers.overlay;

  // WebKitGTK answers the end of a mouse's pointer capture (every release of a press) with a leave
  // of the whole element chain and an enter straight after, though the pointer has not moved. Until
  // the pointer moves or presses again, such a leave at a point that still lies over the area is not
  // a leave: the tooltip keeps its place and text. A lifted finger does leave.
  let captureJustEnded = false;

  function reportHover(p: { x: number; y: number }, client: { clientX: number; clientY: number }): void {
    let hit: Hit | null = null;
    if (!gestures.panning) {
      hit = c.hitAt(p.x, p.y);
      if (hit && hit.kind === 'text') {
        const ref = hit.ref;
        tooltip.hover(`${scene.generation}:${textKey(ref)}`, () => scene.text(ref));
      } else {
        tooltip.hover(null, null);
      }
    }
    tooltip.move(client.clientX, client.clientY);
    c.updateCursor(hit);
  }

  overlay.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    captureJustEnded = false;
    const p = layers.localPoint(e);
    state.lastPointer = p;
    const touch = e.pointerType === 'touch';
    if (!gestures.pointerDown({ pointerId: e.pointerId, touch, x: p.x, y: p.y }, state.view)) return;
    try {
      overlay.setPointerCapture(e.pointerId);
    } catch {
      // Capture is a convenience; a synthetic pointer may not have it.
    }
    const active = document.activeElement as HTMLElement | null;
    if (active && active !== document.body && active !== editing.editor.element) active.blur();
    const wasEditing = editing.current !== null;
    if (wasEditing) editing.close();
    const hit = wasEditing ? null : c.hitAt(p.x, p.y);
    const outcome = gestures.beginPress({
      pointerId: e.pointerId, touch, x: p.x, y: p.y, button: e.button, time: e.timeStamp, shift: e.shiftKey,
      editing: wasEditing, spaceHeld: state.spaceHeld, view: state.view,
      editable: hit && hit.kind === 'text' && hit.editable ? hit.ref : null,
    });
    if (outcome.select !== undefined) state.selection = outcome.select;
    c.updateCursor(hit);
  });

  overlay.addEventListener('pointermove', (e) => {
    captureJustEnded = false;
    const p = layers.localPoint(e);
    state.lastPointer = p;
    const moved = gestures.pointerMove({ pointerId: e.pointerId, touch: e.pointerType === 'touch', x: p.x, y: p.y });
    if (moved.view) c.setView(moved.view.x, moved.view.y, moved.view.scale);
    if (moved.pinching) return;
    reportHover(p, e);
  });

  const finish = (e: PointerEvent) => {
    const up = gestures.pointerUp({ pointerId: e.pointerId, touch: e.pointerType === 'touch', time: e.timeStamp });
    if (!up.ended) return;
    if (up.open) {
      state.selection = up.open;
      editing.open(up.open);
    }
    c.updateCursor(editing.current ? null : c.hitAt(state.lastPointer.x, state.lastPointer.y));
  };
  overlay.addEventListener('pointerup', finish);
  overlay.addEventListener('pointercancel', finish);

  overlay.addEventListener('lostpointercapture', (e) => {
    captureJustEnded = e.pointerType === 'mouse';
  });
  const stillOverArea = (e: PointerEvent) => {
    const under = document.elementFromPoint(e.clientX, e.clientY);
    return under !== null && area.contains(under);
  };

  area.addEventListener('pointerenter', () => {
    state.pointerInside = true;
  });
  area.addEventListener('pointerleave', (e) => {
    if (captureJustEnded && stillOverArea(e)) return;
    state.pointerInside = false;
    tooltip.hide();
  });
  area.addEventListener('contextmenu', (e) => e.preventDefault());
}
