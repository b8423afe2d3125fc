// Opening a card text for in-place editing: the edit box is placed over the text box through the
// current view, takes the text's colour and alignment, writes what is typed into the scene's edits
// (which live until the next rebuild) and closes by itself once its text has left the scene.
import { textBoxOrigin, textBoxWidth, textKey, type TextRef } from './card_geometry';
import type { PageScene } from './graph_scene';
import { textColour } from './scene_draw';
import { TextEditor } from './text_editor';
import type { ViewTransform } from '../input/view_math';

export interface CardEditingHooks {
  view(): ViewTransform;
  /** The scene's look changed (a text was edited, or the box opened or closed). */
  changed(): void;
  opened(): void;
  closed(): void;
}

export class CardEditing {
  /** The text being edited, and the scene generation it belongs to. */
  current: { ref: TextRef; generation: number } | null = null;
  readonly editor: TextEditor;

  constructor(
    private readonly scene: PageScene,
    editLayer: HTMLElement,
    private readonly hooks: CardEditingHooks,
  ) {
    this.editor = new TextEditor(editLayer);
  }

  /** The key of the text being edited (it is not drawn while its box is open). */
  get key(): string | null {
    return this.current ? textKey(this.current.ref) : null;
  }

  open(ref: TextRef): void {
    const scene = this.scene;
    const generation = scene.generation;
    this.current = { ref, generation };
    this.hooks.opened();
    this.editor.open(scene.text(ref), {
      place: () => {
        if (!this.current || scene.generation !== generation) return null;
        const o = textBoxOrigin(scene.arrays, ref);
        const view = this.hooks.view();
        return {
          left: view.x + o.x * view.scale, top: view.y + o.y * view.scale,
          width: textBoxWidth(ref.part), scale: view.scale,
          alignRight: ref.part === 'value', colour: textColour(scene, ref),
        };
      },
      setText: (text) => {
        if (scene.generation !== generation) return;
        scene.edits.set(textKey(ref), text);
        this.hooks.changed();
      },
      closed: () => {
        this.current = null;
        this.hooks.closed();
        this.hooks.changed();
      },
    });
    this.hooks.changed();
  }

  close(): void {
    this.editor.close();
  }
}
