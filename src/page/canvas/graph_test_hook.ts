// The graph's test hook, `window.__lumatroveGraph`: the canvas operations plus what browser tests
// and the page benchmarks read — a summary of the scene, its nodes in scene order as the engine
// itself writes them, the screen rectangles of card texts, hit testing, the editing and selection
// state, and a promise for the next drawn frame — so tests need not read pixels alone.
import { engineExports } from '../bridge/engine';
import { sceneNodes } from '../bridge/scene';
import { ROW_HEIGHT } from '../bridge/page_interface';
import type { CanvasContext } from './canvas_context';
import { isRootCard, textBoxOrigin, type TextRef } from './card_geometry';
import type { GraphCanvas } from './graph_canvas';
import type { DrawStats } from './scene_draw';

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

export function installGraphTestHook(api: GraphCanvas, c: CanvasContext): void {
  const { area, layers, scene, layouts, tooltip, editing, frames, state } = c;
  const hook: GraphTestHook = {
    ...api,
    tooltipId: tooltip.id,
    summary: () => {
      const a = scene.arrays;
      const root = a.cardCount > 0 && isRootCard(a, 0);
      return {
        cards: a.cardCount, connectors: a.cardCount - (root ? 1 : 0), columns: a.columnCount, rows: a.rowTotal,
        kind: a.kind, frames: frames.frames, lastFrame: { ...frames.lastStats }, lastFrameMs: frames.lastFrameMs,
        wasmBytes: engineExports().memory.buffer.byteLength,
      };
    },
    nodes: (limit = 1000) => sceneNodes().slice(0, limit),
    textRect: (path, part, index = 0) => {
      const id = scene.findCard(path);
      if (id < 0) return null;
      const ref: TextRef = { part, card: id, row: part === 'header' ? -1 : scene.arrays.rowStart[id] + index };
      const text = scene.text(ref);
      const layout = layouts.of(ref).get(text);
      const o = textBoxOrigin(scene.arrays, ref);
      const view = state.view;
      const rect = area.getBoundingClientRect();
      const left = rect.left + area.clientLeft + view.x + (o.x + layout.x) * view.scale;
      const top = rect.top + area.clientTop + view.y + o.y * view.scale;
      return { left, top, width: layout.width * view.scale, height: ROW_HEIGHT * view.scale, text, drawn: layout.draw };
    },
    hitAt: (clientX, clientY) => {
      const p = layers.localPoint({ clientX, clientY });
      const hit = c.hitAt(p.x, p.y);
      if (!hit) return null;
      if (hit.kind === 'text') {
        return { kind: 'text', part: hit.ref.part, path: scene.cardPath(hit.ref.card), text: scene.text(hit.ref), editable: hit.editable };
      }
      return { kind: hit.kind, path: scene.cardPath(hit.card) };
    },
    editing: () => {
      const box = editing.editor.element;
      if (!editing.current || !box) return null;
      const r = box.getBoundingClientRect();
      return {
        part: editing.current.ref.part, text: box.value, rect: { left: r.left, top: r.top, width: r.width, height: r.height },
        fontSize: box.style.fontSize, transform: box.style.transform,
      };
    },
    selection: () => {
      const s = state.selection;
      return s ? { part: s.part, path: scene.cardPath(s.card), text: scene.text(s) } : null;
    },
    cursor: () => layers.overlay.style.cursor,
    spaceHeld: () => state.spaceHeld,
    pointerInside: () => state.pointerInside,
    drawNow: () => {
      frames.draw();
      return frames.lastFrameMs;
    },
    nextFrame: () => frames.nextFrame(),
  };
  (window as unknown as { __lumatroveGraph: GraphTestHook }).__lumatroveGraph = hook;
}
