// The press, tap and pinch rules of the graph, driven without a browser.
import { describe, expect, it } from 'vitest';
import { PressGestures, TAP_GAP_MS, TAP_PRESS_MS, type PressFacts } from '../../src/page/input/press_gestures';

const VIEW = { x: 80, y: 0, scale: 1 };
const TEXT = 'name text';

function press(g: PressGestures<string>, over: Partial<PressFacts<string>> = {}) {
  const f: PressFacts<string> = {
    pointerId: 1, touch: false, x: 10, y: 10, button: 0, time: 0, shift: false, editing: false, spaceHeld: false,
    editable: null, view: VIEW, ...over,
  };
  expect(g.pointerDown(f, f.view)).toBe(true);
  return g.beginPress(f);
}

describe('drag', () => {
  it.each([
    ['empty canvas, left button', {}, true],
    ['empty canvas, right button', { button: 2 }, true],
    ['an editable text', { editable: TEXT }, false],
    ['an editable text, right button', { editable: TEXT, button: 2 }, false],
    ['an editable text with the middle button', { editable: TEXT, button: 1 }, true],
    ['with the editor open', { editable: TEXT, editing: true }, true],
  ])('from %s pans: %s', (_name, over, pans) => {
    const g = new PressGestures<string>();
    press(g, over);
    // Two pixels is not yet a drag.
    expect(g.pointerMove({ pointerId: 1, touch: false, x: 12, y: 10 }).view).toBeNull();
    const moved = g.pointerMove({ pointerId: 1, touch: false, x: 40, y: 30 }).view;
    expect(moved).toEqual(pans ? { x: 110, y: 20, scale: 1 } : null);
    expect(g.panning).toBe(pans);
  });

  it('follows the pointer exactly from the press point, and stops on release', () => {
    const g = new PressGestures<string>();
    press(g);
    g.pointerMove({ pointerId: 1, touch: false, x: 20, y: 10 });
    expect(g.pointerMove({ pointerId: 1, touch: false, x: 11, y: 10 }).view).toEqual({ x: 81, y: 0, scale: 1 });
    expect(g.pointerUp({ pointerId: 1, touch: false, time: 50 }).ended).toBe(true);
    expect(g.pointerMove({ pointerId: 1, touch: false, x: 50, y: 10 }).view).toBeNull();
  });

  it('ignores a second button while one press is down, and other pointers\' moves', () => {
    const g = new PressGestures<string>();
    press(g);
    expect(g.pointerDown({ pointerId: 2, touch: false, x: 0, y: 0 }, VIEW)).toBe(false);
    expect(g.pointerMove({ pointerId: 2, touch: false, x: 90, y: 90 }).view).toBeNull();
  });
});

describe('selection', () => {
  it.each([
    ['a left press on a text selects it', {}, TEXT, { select: TEXT }],
    ['a right press on a text selects it', { button: 2 }, TEXT, { select: TEXT }],
    ['a press elsewhere clears it', {}, null, { select: null }],
    ['with Shift, a press elsewhere keeps it', { shift: true }, null, {}],
    ['a middle press keeps it', { button: 1 }, TEXT, {}],
    ['with Space held, it stays', { spaceHeld: true }, null, {}],
  ])('%s', (_name, over, editable, outcome) => {
    expect(press(new PressGestures<string>(), { ...over, editable })).toEqual(outcome);
  });
});

describe('double tap', () => {
  const tap = (g: PressGestures<string>, down: number, up: number, over: Partial<PressFacts<string>> = {}) => {
    press(g, { editable: TEXT, time: down, ...over });
    return g.pointerUp({ pointerId: 1, touch: !!over.touch, time: up }).open;
  };

  it('opens the text on the second quick tap', () => {
    const g = new PressGestures<string>();
    expect(tap(g, 0, 50)).toBeNull();
    expect(tap(g, 50 + TAP_GAP_MS - 1, 50 + TAP_GAP_MS + 20)).toBe(TEXT);
    // A third tap starts over.
    expect(tap(g, 300, 320)).toBeNull();
  });

  it.each([
    ['the first press is held too long', [0, TAP_PRESS_MS], [TAP_PRESS_MS + 10, TAP_PRESS_MS + 20]],
    ['the second comes too late', [0, 50], [50 + TAP_GAP_MS, 50 + TAP_GAP_MS + 10]],
    ['the second press is held too long', [0, 50], [60, 60 + TAP_PRESS_MS]],
  ])('does not open when %s', (_name, first, second) => {
    const g = new PressGestures<string>();
    tap(g, first[0], first[1]);
    expect(tap(g, second[0], second[1])).toBeNull();
  });

  it('does not count a tap that moved, or one with Space held, or with the right button', () => {
    for (const over of [{ spaceHeld: true, editable: null }, { button: 2 }]) {
      const g = new PressGestures<string>();
      tap(g, 0, 20, over);
      expect(tap(g, 40, 60, over)).toBeNull();
    }
    const g = new PressGestures<string>();
    press(g, { editable: TEXT });
    g.pointerMove({ pointerId: 1, touch: false, x: 20, y: 10 });
    g.pointerUp({ pointerId: 1, touch: false, time: 20 });
    expect(tap(g, 40, 60)).toBeNull();
  });

  it('works with a finger as the left button', () => {
    const g = new PressGestures<string>();
    tap(g, 0, 20, { touch: true, button: 0 });
    expect(tap(g, 40, 60, { touch: true, button: 0 })).toBe(TEXT);
  });
});

describe('pinch', () => {
  it('zooms by the fingers\' distance around their midpoint and pans with it, within the limits', () => {
    const g = new PressGestures<string>();
    const finger = (pointerId: number, x: number, y: number) => ({ pointerId, touch: true, x, y });
    press(g, { ...finger(1, 100, 100), editable: TEXT });
    expect(g.pointerDown(finger(2, 200, 100), VIEW)).toBe(false);
    // The press was dropped: no pan from finger 1 alone, and its release opens nothing.
    const spread = g.pointerMove(finger(2, 300, 100));
    expect(spread.pinching).toBe(true);
    // Distance 100 → 200: scale 2 around (150, 100), then the midpoint moved 50 right.
    expect(spread.view).toEqual({ x: 150 - 70 * 2 + 50, y: 100 - 100 * 2, scale: 2 });
    expect(g.pointerMove(finger(2, 2000, 100)).view?.scale).toBe(3);
    expect(g.pointerMove(finger(2, 101, 100)).view?.scale).toBe(0.3);
    // A third finger starts nothing; the pinch lasts until every finger is up.
    expect(g.pointerDown(finger(3, 0, 0), VIEW)).toBe(false);
    g.pointerUp({ pointerId: 3, touch: true, time: 10 });
    expect(g.pointerUp({ pointerId: 1, touch: true, time: 10 })).toEqual({ ended: false, open: null });
    g.pointerUp({ pointerId: 2, touch: true, time: 10 });
    expect(g.pointerDown(finger(1, 0, 0), VIEW)).toBe(true);
  });
});

describe('cursor', () => {
  it.each([
    ['idle over empty canvas', null, false, false, 'grab'],
    ['idle over an editable text', null, false, true, 'default'],
    ['idle over a text with Space held', null, true, true, 'grab'],
    ['pressed on empty canvas', {}, false, false, 'grabbing'],
    ['pressed on an editable text', { editable: TEXT }, false, true, 'default'],
  ] as const)('%s', (_name, pressed, space, over, cursor) => {
    const g = new PressGestures<string>();
    if (pressed) press(g, pressed);
    expect(g.cursor(space, over)).toBe(cursor);
  });
});
