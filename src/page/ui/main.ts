// Page entry: the engine is instantiated once, the settings are loaded, then the one view is built
// with the editor on the left and the graph canvas on the right. The graph's test hook is installed
// here, in the shipped page, so that browser tests drive what users get.
import { loadEngine } from '../bridge/engine';
import { loadSettings } from './settings';
import { createApp } from './app';
import { createGraphCanvas, type GraphCanvas, type GraphCard } from '../canvas/graph_canvas';
import { installGraphTestHook } from '../canvas/graph_test_hook';
import { createSourceEditor } from '../editor/source_editor';

async function start(): Promise<void> {
  await loadEngine();
  const settings = loadSettings();
  const view = createApp(document.getElementById('app')!, settings);
  // The editor comes first and starts empty; the canvas follows once the layout is in the document,
  // so it takes the graph area's size from it. The text cannot change before both exist.
  let graph: GraphCanvas | null = null;
  createSourceEditor<GraphCard>(view.editorPane, {
    getEnhanced: () => settings.enhanced,
    onTextChange: (text) => graph?.redrawGraph(text),
    findCard: (path) => graph?.findCard(path) ?? null,
    focusCard: (card) => graph?.focusCard(card),
  });
  const canvas = createGraphCanvas(view.graphArea, () => settings.enhanced);
  graph = canvas.canvas;
  installGraphTestHook(canvas.canvas, canvas.context);
}

start().catch((error) => console.error(error));
