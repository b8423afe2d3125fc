// The canvas's text fitting against the table lumatrove-convert's pictures are tested with too
// (text_fit_cases.json), with the font constants the engine describes.
import { beforeAll, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { loadEngineFromBytes } from '../../src/page/bridge/engine';
import { layoutText } from '../../src/page/canvas/text_layout';

const wasmPath = process.env.LUMATROVE_ENGINE_WASM ?? resolve(__dirname, '../../build/release/engine-wasm/lumatrove_engine.wasm');

type Row = [string, string, number, boolean, string, number, number];
const table = JSON.parse(readFileSync(resolve(__dirname, 'text_fit_cases.json'), 'utf8')) as { cases: Row[] };

beforeAll(async () => {
  await loadEngineFromBytes(readFileSync(wasmPath));
});

/** The table's measure: 8 units a character, 13 from U+2E80 on; a surrogate pair is one character. */
function measure(text: string): number {
  let w = 0;
  for (const ch of text) w += ch.codePointAt(0)! >= 0x2e80 ? 13 : 8;
  return w;
}

describe('text fitting', () => {
  it.each(table.cases)('%s', (_name, text, boxWidth, alignRight, draw, x, width) => {
    const layout = layoutText(text, boxWidth, alignRight, measure);
    expect(layout.draw).toBe(draw);
    if (draw.length) {
      expect(layout.x).toBe(x);
      expect(layout.width).toBe(width);
    }
  });
});
