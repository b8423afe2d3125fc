// The structure graph's canvas: a retained scene laid out by the engine and drawn on Canvas 2D over
// the graph area, with the scene operations the rest of the page uses (rebuild, find and focus a
// card, set the view). This module puts the parts together: the layers (canvas_layers.ts), the
// frames (frame_loop.ts), pointer input and its press rules (pointer_input.ts, press_gestures.ts),
// the wheel and keys (wheel_keys.ts), in-place editing (card_editing.ts) and the tooltip. It hands its
// parts back beside its operations, for the test hook that the page's entry installs.
import './graph.css';
import { CanvasLayers } from './canvas_layers';
import type { CanvasContext, CanvasState } from './canvas_context';
import { CardEditing } from './card_editing';
import { FrameLoop } from './frame_loop';
import { CARD_WIDTH, COLUMN_GAP } from '../bridge/page_interface';
import { cardHeight, cardX, type TextRef } from './card_geometry';
import { PageScene } from './graph_scene';
import { hitTest, type Hit } from './hit_test';
import { attachPointerInput } from './pointer_input';
import { PressGestures } from '../input/press_gestures';
import { drawScene, TextLayouts } from './scene_draw';
import { makeMeasure } from './text_layout';
import { GraphTooltip } from './tooltip';
import type { ViewTransform } from '../input/view_math';
import { attachWheelAndKeys } from './wheel_keys';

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
  setView(x: number, y: number, scale: number): void;
  getView(): ViewTransform;
}

/** The canvas's operations, and its parts (for the test hook). */
export function createGraphCanvas(
  area: HTMLElement, getEnhanced: () => boolean = () => false,
): { canvas: GraphCanvas; context: CanvasContext } {
  const scene = new PageScene();
  const layouts = new TextLayouts(makeMeasure());
  const tooltip = new GraphTooltip();
  const gestures = new PressGestures<TextRef>();
  const state: CanvasState = {
    view: { x: 0, y: 0, scale: 1 }, selection: null, spaceHeld: false, pointerInside: false, lastPointer: { x: 0, y: 0 },
  };

  const layers = new CanvasLayers(area, () => frames.draw());
  const frames = new FrameLoop(
    () => drawScene(layers.ctx, layers.dpr, layers.width, layers.height, state.view, scene, layouts, editing.key),
    () => {
      if (window.devicePixelRatio !== layers.dpr) {
        layers.resize();
        return false;
      }
      editing.editor.follow();
      return true;
    },
  );

  function setView(x: number, y: number, scale: number): void {
    state.view = { x, y, scale };
    frames.invalidate();
  }

  function updateCursor(hit: Hit | null): void {
    const overEditable = hit !== null && hit.kind === 'text' && hit.editable;
    layers.overlay.style.cursor = gestures.cursor(state.spaceHeld, overEditable);
  }

  const editing = new CardEditing(scene, layers.editLayer, {
    view: () => state.view,
    changed: () => frames.invalidate(),
    opened: () => {
      tooltip.hide();
      state.spaceHeld = false;
    },
    closed: () => updateCursor(null),
  });

  const context: CanvasContext = {
    area, layers, scene, layouts, tooltip, editing, frames, gestures, state, setView, updateCursor,
    hitAt: (x, y) => (editing.current || state.spaceHeld ? null : hitTest(scene, layouts, state.view, x, y)),
  };

  layers.observe();
  attachPointerInput(context);
  attachWheelAndKeys(context);
  layers.overlay.style.cursor = 'grab';

  function cardOf(id: number): GraphCard {
    const a = scene.arrays;
    return { id, path: scene.cardPath(id), x: cardX(a, id), y: a.y[id], width: CARD_WIDTH, height: cardHeight(a, id) };
  }

  const api: GraphCanvas = {
    redrawGraph(text) {
      state.selection = null;
      scene.rebuild(text, getEnhanced());
      setView(COLUMN_GAP, 0, 1);
    },
    findCard(path) {
      const id = scene.findCard(path);
      return id < 0 ? null : cardOf(id);
    },
    focusCard(card) {
      // The layout comes complete from the engine; only the area's size may be newer than the last frame.
      const { x, y, scale: s } = state.view;
      const w = card.width * s;
      const h = card.height * s;
      const left = x + card.x * s;
      const top = y + card.y * s;
      setView(x + Math.max((area.clientWidth - w) / 2, 0) - left, y + Math.max((area.clientHeight - h) / 2, 0) - top, s);
    },
    setView,
    getView: () => ({ ...state.view }),
  };
  return { canvas: api, context };
}
