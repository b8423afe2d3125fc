// What the canvas's input and test modules share: the layers, the scene and its text layouts, the
// tooltip, the editing, the frames, the press rules and the little state the view keeps between
// events (view transform, selected text, Space held, where the pointer was).
import type { CanvasLayers } from './canvas_layers';
import type { CardEditing } from './card_editing';
import type { FrameLoop } from './frame_loop';
import type { TextRef } from './card_geometry';
import type { PageScene } from './graph_scene';
import type { Hit } from './hit_test';
import type { PressGestures } from '../input/press_gestures';
import type { TextLayouts } from './scene_draw';
import type { GraphTooltip } from './tooltip';
import type { ViewTransform } from '../input/view_math';

export interface CanvasState {
  view: ViewTransform;
  selection: TextRef | null;
  spaceHeld: boolean;
  pointerInside: boolean;
  lastPointer: { x: number; y: number };
}

export interface CanvasContext {
  area: HTMLElement;
  layers: CanvasLayers;
  scene: PageScene;
  layouts: TextLayouts;
  tooltip: GraphTooltip;
  editing: CardEditing;
  frames: FrameLoop;
  gestures: PressGestures<TextRef>;
  state: CanvasState;
  setView(x: number, y: number, scale: number): void;
  /** What lies under an area point; nothing while the editor is open or Space is held. */
  hitAt(x: number, y: number): Hit | null;
  /** Sets the pointer shape for what is under the pointer (null: nothing editable). */
  updateCursor(hit: Hit | null): void;
}
