// Dragging the divider between the editor pane and the right pane (mouse only). A press records
// where on the divider it grabbed and applies the share at once; every movement anywhere in the
// window measures the split afresh and applies and reports the new share, kept between 20 % and
// 80 % of the usable width; the release anywhere ends the drag.
import type { SettingsStore } from './settings';

export const DIVIDER_WIDTH = 3;
const MIN_SHARE = 0.2;
const MAX_SHARE = 0.8;

export function attachDividerDrag(
  split: HTMLElement,
  divider: HTMLElement,
  applyShare: (share: number) => void,
  settings: SettingsStore,
): void {
  let dragging = false;
  let grabOffset = 0;

  const dragTo = (pointerX: number): void => {
    const box = split.getBoundingClientRect();
    const usable = box.width - DIVIDER_WIDTH;
    if (!(usable > 0)) return; // no room for panes: no share to speak of
    let x = pointerX - box.left - grabOffset;
    x = Math.max(x, MIN_SHARE * usable);
    x = Math.min(x, MAX_SHARE * usable, usable);
    const share = x / usable;
    applyShare(share);
    settings.reportShare(share);
  };

  const endDrag = (): void => {
    if (!dragging) return;
    dragging = false;
    divider.classList.remove('is-dragging');
    document.documentElement.classList.remove('lt-col-resizing');
    window.removeEventListener('mousemove', onDragMove, true);
    window.removeEventListener('mouseup', onDragEnd, true);
    window.removeEventListener('blur', endDrag);
  };

  const onDragMove = (event: MouseEvent): void => {
    // A release outside the window that never reached us: the drag is over.
    if ((event.buttons & 1) === 0) {
      endDrag();
      return;
    }
    event.preventDefault();
    dragTo(event.clientX);
  };

  const onDragEnd = (event: MouseEvent): void => {
    if (event.button === 0) endDrag();
  };

  divider.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || dragging) return;
    event.preventDefault(); // no text selection, no focus change
    dragging = true;
    grabOffset = event.clientX - divider.getBoundingClientRect().left;
    divider.classList.add('is-dragging');
    document.documentElement.classList.add('lt-col-resizing');
    window.addEventListener('mousemove', onDragMove, true);
    window.addEventListener('mouseup', onDragEnd, true);
    window.addEventListener('blur', endDrag);
    dragTo(event.clientX);
  });
}
