// Page entry: the engine is instantiated once, the settings are loaded, then the one view is built
// with the editor on the left and the graph canvas on the right.
import { loadEngine } from '../engine/engine';
import { loadSettings } from './settings';
import { createApp } from './app';
import { createGraphCanvas } from '../graph/graph_canvas';
import { createSourceEditor } from '../editor/source_editor';

async function start(): Promise<void> {
  await loadEngine();
  const settings = loadSettings();
  const view = createApp(document.getElementById('app')!, settings);
  // The layout is in the document now; the canvas takes the graph area's size from it.
  const graph = createGraphCanvas(view.graphArea, () => settings.enhanced);
  createSourceEditor(view.editorPane, {
    getEnhanced: () => settings.enhanced,
    onTextChange: (text) => graph.redrawGraph(text),
    findCard: graph.findCard,
    focusCard: graph.focusCard,
  });
  // Settings, layout, editor and graph are wired here (see src/ui/app.ts, src/editor, src/graph).
}

start().catch((error) => console.error(error));
