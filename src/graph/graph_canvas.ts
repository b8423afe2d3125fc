// The structure graph's canvas: two layers over the graph area at the display's pixel density, a
// retained scene laid out by the engine and drawn on Canvas 2D, wheel zoom and pan, drag pan, touch,
// the hover tooltip and in-place editing of card texts.
//
// Test hook: `window.__lumatroveGraph` (see GraphTestHook below) exposes the view, a summary of the
// scene, its nodes in scene order, the screen rectangles of card texts, hit testing, the editing
// state and a promise for the next drawn frame, so browser tests need not read pixels alone.
import './graph.css';
import { engineExports } from '../engine/engine';
import { sceneNodes } from '../engine/scene';
import { CARD_WIDTH, COLUMN_GAP, NAME_WIDTH, PageScene, ROW_HEIGHT, ROW_VALUE, textKey, type TextRef } from './graph_scene';
import { hitTest, type Hit } from './hit_test';
import {
  COUNT_COLOUR, drawScene, HEADER_COLOUR, NAME_COLOUR, TextLayouts, VALUE_COLOUR, type DrawStats,
} from './scene_draw';
import { makeMeasure } from './text_layout';
import { TextEditor } from './text_editor';
import { GraphTooltip } from './tooltip';
import { clampScale, wheelPan, wheelZoom, wheelZooms, zoomAround, type ViewTransform } from './view_math';

export interface GraphCard {
  /** Card id within the scene it was found in. */
  id: number;
  path: string;
  /** Top-left corner and size in scene units (header included). */
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface GraphCanvas {
  redrawGraph(text: string): void;
  findCard(path: string): GraphCard | null;
  focusCard(card: GraphCard): void;
  clearScene(): void;
  setView(x: number, y: number, scale: number): void;
  getView(): ViewTransform;
}

const DRAG_THRESHOLD = 2;
const TAP_PRESS_MS = 170;
const TAP_GAP_MS = 120;

interface Press {
  pointerId: number;
  x: number;
  y: number;
  button: number;
  time: number;
  pannable: boolean;
  tapRef: TextRef | null;
  moved: boolean;
  panning: boolean;
  startView: ViewTransform;
}

interface Pinch {
  startDistance: number;
  startMid: { x: number; y: number };
  startView: ViewTransform;
}

export function createGraphCanvas(area: HTMLElement, getEnhanced: () => boolean = () => false): GraphCanvas {
  if (getComputedStyle(area).position === 'static') area.style.position = 'relative';
  area.style.overflow = 'hidden';

  const content = document.createElement('canvas');
  const overlay = document.createElement('canvas');
  content.className = 'graph-layer graph-content';
  overlay.className = 'graph-layer graph-overlay';
  const editLayer = document.createElement('div');
  editLayer.className = 'graph-layer graph-edit-layer';
  editLayer.style.pointerEvents = 'none';
  area.append(content, overlay, editLayer);
  const ctx = content.getContext('2d')!;

  const scene = new PageScene();
  const layouts = new TextLayouts(makeMeasure());
  const tooltip = new GraphTooltip();
  const editor = new TextEditor(editLayer);

  let view: ViewTransform = { x: 0, y: 0, scale: 1 };
  let width = 0;
  let height = 0;
  let dpr = 1;
  let framePending = 0;
  let frames = 0;
  let lastStats: DrawStats = { cards: 0, texts: 0, connectors: 0 };
  let lastFrameMs = 0;
  let frameWaiters: (() => void)[] = [];

  let selection: TextRef | null = null;
  let editing: { ref: TextRef; generation: number } | null = null;
  let spaceHeld = false;
  let press: Press | null = null;
  let lastTap: { upTime: number } | null = null;
  const touches = new Map<number, { x: number; y: number }>();
  let pinch: Pinch | null = null;
  let pointerInside = false;
  let lastPointer = { x: 0, y: 0 };

  // ---- size and frames ----

  function resize(): void {
    const w = area.clientWidth;
    const h = area.clientHeight;
    const ratio = window.devicePixelRatio || 1;
    if (w === width && h === height && ratio === dpr) return;
    width = w;
    height = h;
    dpr = ratio;
    for (const layer of [content, overlay]) {
      layer.width = Math.max(1, Math.round(w * ratio));
      layer.height = Math.max(1, Math.round(h * ratio));
      layer.style.width = `${w}px`;
      layer.style.height = `${h}px`;
    }
    editLayer.style.width = `${w}px`;
    editLayer.style.height = `${h}px`;
    watchDensity();
    draw();
  }

  // A move to a display of another density changes no size; its media query tells.
  let densityQuery: MediaQueryList | null = null;
  function watchDensity(): void {
    densityQuery?.removeEventListener('change', resize);
    densityQuery = window.matchMedia(`(resolution: ${dpr}dppx)`);
    densityQuery.addEventListener('change', resize);
  }

  function invalidate(): void {
    if (!framePending) framePending = requestAnimationFrame(draw);
  }

  function draw(): void {
    if (framePending) cancelAnimationFrame(framePending);
    framePending = 0;
    if (window.devicePixelRatio !== dpr) {
      resize();
      return;
    }
    editor.follow();
    const started = performance.now();
    lastStats = drawScene(ctx, dpr, width, height, view, scene, layouts, editing ? textKey(editing.ref) : null);
    lastFrameMs = performance.now() - started;
    frames++;
    const waiters = frameWaiters;
    frameWaiters = [];
    for (const w of waiters) w();
  }

  new ResizeObserver(() => resize()).observe(area);
  resize();

  // ---- scene operations ----

  function clearScene(): void {
    scene.clear();
    selection = null;
    invalidate();
  }

  function setView(x: number, y: number, scale: number): void {
    view = { x, y, scale };
    invalidate();
  }

  function redrawGraph(text: string): void {
    selection = null;
    scene.rebuild(text, getEnhanced());
    setView(COLUMN_GAP, 0, 1);
  }

  function cardOf(id: number): GraphCard {
    const a = scene.arrays;
    return { id, path: scene.cardPath(id), x: scene.cardX(id), y: a.y[id], width: CARD_WIDTH, height: scene.cardHeight(id) };
  }

  function findCard(path: string): GraphCard | null {
    const id = scene.findCard(path);
    return id < 0 ? null : cardOf(id);
  }

  function focusCard(card: GraphCard): void {
    // The layout comes complete from the engine; only the area's size may be newer than the last frame.
    const W = area.clientWidth;
    const H = area.clientHeight;
    const s = view.scale;
    const left = view.x + card.x * s;
    const top = view.y + card.y * s;
    const w = card.width * s;
    const h = card.height * s;
    setView(view.x + Math.max((W - w) / 2, 0) - left, view.y + Math.max((H - h) / 2, 0) - top, s);
  }

  // ---- texts on screen ----

  function boxOrigin(ref: TextRef): { x: number; y: number } {
    const a = scene.arrays;
    const cardY = a.y[ref.card];
    const rowTop = ref.part === 'header' ? 0 : (ref.row - a.rowStart[ref.card] + 1) * ROW_HEIGHT;
    return { x: scene.cardX(ref.card) + TextLayouts.boxLeft(ref), y: cardY + rowTop };
  }

  function textColour(ref: TextRef): string {
    if (ref.part === 'header') return HEADER_COLOUR;
    if (ref.part === 'name') return NAME_COLOUR;
    return scene.rowType(ref.row) === ROW_VALUE ? VALUE_COLOUR : COUNT_COLOUR;
  }

  function localPoint(e: { clientX: number; clientY: number }): { x: number; y: number } {
    const rect = area.getBoundingClientRect();
    return { x: e.clientX - rect.left - area.clientLeft, y: e.clientY - rect.top - area.clientTop };
  }

  function hitAt(x: number, y: number): Hit | null {
    if (editing || spaceHeld) return null;
    return hitTest(scene, layouts, view, x, y);
  }

  // ---- in-place editing ----

  function openEditor(ref: TextRef): void {
    const generation = scene.generation;
    editing = { ref, generation };
    tooltip.hide();
    spaceHeld = false;
    editor.open(scene.text(ref), {
      place: () => {
        if (!editing || scene.generation !== generation) return null;
        const o = boxOrigin(ref);
        return {
          left: view.x + o.x * view.scale, top: view.y + o.y * view.scale,
          width: ref.part === 'header' ? CARD_WIDTH : NAME_WIDTH, scale: view.scale,
          alignRight: ref.part === 'value', colour: textColour(ref),
        };
      },
      setText: (text) => {
        if (scene.generation !== generation) return;
        scene.edits.set(textKey(ref), text);
        invalidate();
      },
      closed: () => {
        editing = null;
        updateCursor(null);
        invalidate();
      },
    });
    invalidate();
  }

  // ---- pointer input ----

  function updateCursor(hit: Hit | null): void {
    let cursor = 'grab';
    if (press && (press.pannable || press.panning)) cursor = 'grabbing';
    else if (!spaceHeld && !press && hit && hit.kind === 'text' && hit.editable) cursor = 'default';
    else if (press && !press.pannable) cursor = 'default';
    overlay.style.cursor = cursor;
  }

  function reportHover(p: { x: number; y: number }, client: { clientX: number; clientY: number }): void {
    const panning = press?.panning ?? false;
    let hit: Hit | null = null;
    if (!panning) {
      hit = hitAt(p.x, p.y);
      if (hit && hit.kind === 'text') {
        const ref = hit.ref;
        tooltip.hover(`${scene.generation}:${textKey(ref)}`, () => scene.text(ref));
      } else {
        tooltip.hover(null, null);
      }
    }
    tooltip.move(client.clientX, client.clientY);
    updateCursor(hit);
  }

  function beginPress(e: PointerEvent, p: { x: number; y: number }, button: number): void {
    const active = document.activeElement as HTMLElement | null;
    if (active && active !== document.body && active !== editor.element) active.blur();
    const wasEditing = editing !== null;
    if (wasEditing) editor.close();
    const hit = wasEditing ? null : hitAt(p.x, p.y);
    const editableRef = hit && hit.kind === 'text' && hit.editable ? hit.ref : null;
    if ((button === 0 || button === 2) && !spaceHeld && !wasEditing) {
      if (editableRef) selection = editableRef;
      else if (!e.shiftKey) selection = null;
    }
    press = {
      pointerId: e.pointerId, x: p.x, y: p.y, button, time: e.timeStamp,
      pannable: wasEditing || spaceHeld || button === 1 || editableRef === null,
      tapRef: button === 0 && !wasEditing && !spaceHeld ? editableRef : null,
      moved: false, panning: false, startView: { ...view },
    };
    updateCursor(hit);
  }

  function movePress(p: { x: number; y: number }): void {
    if (!press) return;
    const dx = p.x - press.x;
    const dy = p.y - press.y;
    if (!press.moved && Math.hypot(dx, dy) > DRAG_THRESHOLD) {
      press.moved = true;
      if (press.pannable) press.panning = true;
    }
    if (press.panning) setView(press.startView.x + dx, press.startView.y + dy, press.startView.scale);
  }

  function endPress(e: PointerEvent): void {
    if (!press) return;
    const done = press;
    press = null;
    if (done.button === 0) {
      const tap = done.tapRef !== null && !done.moved && e.timeStamp - done.time < TAP_PRESS_MS;
      if (tap && lastTap && done.time - lastTap.upTime < TAP_GAP_MS) {
        lastTap = null;
        selection = done.tapRef;
        openEditor(done.tapRef!);
      } else {
        lastTap = tap ? { upTime: e.timeStamp } : null;
      }
    }
    updateCursor(editing ? null : hitAt(lastPointer.x, lastPointer.y));
  }

  overlay.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    const p = localPoint(e);
    lastPointer = p;
    if (e.pointerType === 'touch') {
      touches.set(e.pointerId, p);
      if (touches.size === 2) {
        press = null;
        const [a, b] = [...touches.values()];
        pinch = {
          startDistance: Math.max(1, Math.hypot(a.x - b.x, a.y - b.y)),
          startMid: { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 }, startView: { ...view },
        };
        return;
      }
      if (touches.size > 2 || pinch) return;
    } else if (press) {
      return;
    }
    try {
      overlay.setPointerCapture(e.pointerId);
    } catch {
      // Capture is a convenience; a synthetic pointer may not have it.
    }
    beginPress(e, p, e.pointerType === 'touch' ? 0 : e.button);
  });

  overlay.addEventListener('pointermove', (e) => {
    const p = localPoint(e);
    lastPointer = p;
    if (e.pointerType === 'touch' && touches.has(e.pointerId)) {
      touches.set(e.pointerId, p);
      if (pinch && touches.size === 2) {
        const [a, b] = [...touches.values()];
        const scale = clampScale(pinch.startView.scale * (Math.hypot(a.x - b.x, a.y - b.y) / pinch.startDistance));
        const mid = { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
        const zoomed = zoomAround(pinch.startView, scale, pinch.startMid.x, pinch.startMid.y);
        setView(zoomed.x + mid.x - pinch.startMid.x, zoomed.y + mid.y - pinch.startMid.y, scale);
        return;
      }
    }
    if (press && press.pointerId === e.pointerId) movePress(p);
    reportHover(p, e);
  });

  const finish = (e: PointerEvent) => {
    if (e.pointerType === 'touch') {
      touches.delete(e.pointerId);
      if (pinch) {
        if (touches.size === 0) pinch = null;
        return;
      }
    }
    if (press && press.pointerId === e.pointerId) endPress(e);
  };
  overlay.addEventListener('pointerup', finish);
  overlay.addEventListener('pointercancel', finish);

  area.addEventListener('pointerenter', () => {
    pointerInside = true;
  });
  area.addEventListener('pointerleave', () => {
    pointerInside = false;
    tooltip.hide();
  });
  area.addEventListener('contextmenu', (e) => e.preventDefault());
  area.addEventListener(
    'wheel',
    (e) => {
      e.preventDefault();
      const unit = e.deltaMode === 1 ? 40 : e.deltaMode === 2 ? height || 800 : 1;
      const dx = e.deltaX * unit;
      const dy = e.deltaY * unit;
      if (wheelZooms(dx, dy, e.shiftKey, e.ctrlKey, e.metaKey)) {
        const p = localPoint(e);
        const next = wheelZoom(view, dx, dy, p.x, p.y);
        if (next) setView(next.x, next.y, next.scale);
      } else {
        const next = wheelPan(view, dx, dy);
        setView(next.x, next.y, next.scale);
      }
    },
    { passive: false },
  );

  window.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && editing) {
      editor.close();
      return;
    }
    if (e.code === 'Space' && !editing && !spaceHeld) {
      spaceHeld = true;
      tooltip.hide();
      updateCursor(null);
    }
  });
  window.addEventListener('keyup', (e) => {
    if (e.code === 'Space' && spaceHeld) {
      spaceHeld = false;
      updateCursor(null);
    }
  });
  window.addEventListener('blur', () => {
    spaceHeld = false;
  });
  overlay.style.cursor = 'grab';

  // ---- test hook ----

  const api: GraphCanvas = { redrawGraph, findCard, focusCard, clearScene, setView, getView: () => ({ ...view }) };

  const hook: GraphTestHook = {
    ...api,
    tooltipId: tooltip.id,
    summary: () => {
      const a = scene.arrays;
      const root = a.cardCount > 0 && a.parent[0] < 0;
      return {
        cards: a.cardCount, connectors: a.cardCount - (root ? 1 : 0), columns: a.columnCount, rows: a.rowTotal, kind: a.kind,
        frames, lastFrame: { ...lastStats }, lastFrameMs, wasmBytes: engineExports().memory.buffer.byteLength,
      };
    },
    nodes: (limit = 1000) => sceneNodes().slice(0, limit),
    textRect: (path, part, index = 0) => {
      const id = scene.findCard(path);
      if (id < 0) return null;
      const ref: TextRef = { part, card: id, row: part === 'header' ? -1 : scene.arrays.rowStart[id] + index };
      const text = scene.text(ref);
      const layout = layouts.of(ref).get(text);
      const o = boxOrigin(ref);
      const rect = area.getBoundingClientRect();
      const left = rect.left + area.clientLeft + view.x + (o.x + layout.x) * view.scale;
      const top = rect.top + area.clientTop + view.y + o.y * view.scale;
      return { left, top, width: layout.width * view.scale, height: ROW_HEIGHT * view.scale, text, drawn: layout.draw };
    },
    hitAt: (clientX, clientY) => {
      const p = localPoint({ clientX, clientY });
      const hit = hitAt(p.x, p.y);
      if (!hit) return null;
      if (hit.kind === 'text') return { kind: 'text', part: hit.ref.part, path: scene.cardPath(hit.ref.card), text: scene.text(hit.ref), editable: hit.editable };
      return { kind: hit.kind, path: scene.cardPath(hit.card) };
    },
    editing: () => {
      const box = editor.element;
      if (!editing || !box) return null;
      const r = box.getBoundingClientRect();
      return { part: editing.ref.part, text: box.value, rect: { left: r.left, top: r.top, width: r.width, height: r.height }, fontSize: box.style.fontSize, transform: box.style.transform };
    },
    selection: () => (selection ? { part: selection.part, path: scene.cardPath(selection.card), text: scene.text(selection) } : null),
    cursor: () => overlay.style.cursor,
    spaceHeld: () => spaceHeld,
    pointerInside: () => pointerInside,
    drawNow: () => {
      draw();
      return lastFrameMs;
    },
    nextFrame: () => new Promise<void>((resolve) => {
      frameWaiters.push(resolve);
      invalidate();
    }),
  };
  (window as unknown as { __lumatroveGraph: GraphTestHook }).__lumatroveGraph = hook;
  return api;
}

/** What `window.__lumatroveGraph` offers to browser tests. */
export interface GraphTestHook extends GraphCanvas {
  tooltipId: string;
  summary(): {
    cards: number; connectors: number; columns: number; rows: number; frames: number; lastFrame: DrawStats;
    /** The kind the engine found for the text of the last rebuild. */
    kind: string;
    /** Time spent drawing the last frame. */
    lastFrameMs: number;
    /** Size of the engine's memory. */
    wasmBytes: number;
  };
  /** Scene order, as the command-line tool prints it: cards then their connectors. */
  nodes(limit?: number): unknown[];
  /** Client rectangle of a card text's drawn extent (path of the card, part, row within the card). */
  textRect(path: string, part: 'header' | 'name' | 'value', index?: number):
    { left: number; top: number; width: number; height: number; text: string; drawn: string } | null;
  hitAt(clientX: number, clientY: number): unknown;
  editing(): unknown;
  selection(): unknown;
  cursor(): string;
  spaceHeld(): boolean;
  pointerInside(): boolean;
  /** Draws a frame at once; returns the time it took. */
  drawNow(): number;
  /** Resolves once the next frame has been drawn. */
  nextFrame(): Promise<void>;
}
