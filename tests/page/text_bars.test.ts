// Zoomed out, a card text is drawn as a bar: where its first line would stand in its box and as wide,
// worked out from its length in the card font's one advance (the text is not measured).
import { beforeAll, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { loadEngineFromBytes } from '../../src/page/bridge/engine';
import { NAME_WIDTH, PADDING_X } from '../../src/page/bridge/page_interface';
import type { TextPart } from '../../src/page/canvas/card_geometry';
import { TextLayouts, textsReadable } from '../../src/page/canvas/scene_draw';

const wasmPath = process.env.LUMATROVE_ENGINE_WASM ?? resolve(__dirname, '../../build/release/engine-wasm/lumatrove_engine.wasm');

beforeAll(async () => {
  await loadEngineFromBytes(readFileSync(wasmPath));
});

describe('text bars', () => {
  // 8 units a character; a name or value box holds (NAME_WIDTH - 2 * PADDING_X) / 8 of them.
  it.each([
    ['a name from the left', 'name', 'email', () => PADDING_X, 40],
    ['a value from the right', 'value', 'true', () => NAME_WIDTH - PADDING_X - 32, 32],
    ['trailing spaces do not count', 'value', 'end  ', () => NAME_WIDTH - PADDING_X - 24, 24],
    ['only the first line', 'name', 'first\nsecond line', () => PADDING_X, 40],
    ['an empty first line stands for "..."', 'name', '\nrest', () => PADDING_X, 24],
    ['a long text fills its box', 'value', 'x'.repeat(500), () => PADDING_X, () => NAME_WIDTH - 2 * PADDING_X],
  ] as [string, TextPart, string, () => number, number | (() => number)][])('%s', (_name, part, text, x, width) => {
    const layouts = new TextLayouts((t) => t.length * 8);
    const bar = layouts.bar({ part, card: 0, row: 0 }, text);
    expect(bar.x).toBe(x());
    expect(bar.width).toBe(typeof width === 'function' ? width() : width);
  });

  it('texts are letters down to a 5 px font, bars below', () => {
    expect(textsReadable(1)).toBe(true);
    expect(textsReadable(0.4)).toBe(true);
    expect(textsReadable(0.3)).toBe(false);
  });
});
