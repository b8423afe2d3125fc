// lumatrove-convert's PNG beside the page's own canvas: the same document drawn by both at scale 1,
// with the scene's origin at the canvas's top left, compared pixel by pixel. The SVG is opened in
// Chromium, which must read it without error and at the picture's size, and is compared the same way.
//
// Tolerance: shapes and colours come from one set of definitions and agree to the pixel except
// where Skia and cairo anti-alias differently (the round corners, the slanted connectors), so at
// most 0.5% of the pixels outside the texts' rows may differ by more than 8 per channel. The texts are the same
// glyphs at the same advances, but Skia and cairo rasterise (hint, antialias) glyph edges their own
// way, so inside text rows a channel may differ by up to 96 at glyph edges; at most 3% of all
// pixels may differ beyond that, and every text row must have its ink within a pixel of the same
// horizontal extent, so a text cut at another character, or aligned differently, fails.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { repoRoot } from './harness.mjs';
import { openGraph, redraw, setView } from './graph_helpers.mjs';

const cli = process.env.LUMATROVE_CONVERT ?? path.join(repoRoot, 'build/release/tools/lumatrove-convert');

// Two columns, cut texts on both sides, right-aligned values of each colour, a root card and a nested one.
const doc = JSON.stringify({
  name: 'Lumatrove',
  description: 'a value far too long for its half of the card, so it is cut with three dots',
  'a key that is much too long for the name column': 42,
  count: 3.25,
  flags: [true, false, null],
  owner: { id: 7, email: 'user7@example.com', note: 'first line\nsecond line' },
});

function render(dir, args) {
  const file = path.join(dir, 'doc.json');
  writeFileSync(file, doc);
  execFileSync(cli, ['-q', 'render', file, ...args]);
}

/** RGBA pixels of a PNG, and of the page's content canvas over white, both decoded in the page. */
async function pixels(page, dataUrl) {
  return page.evaluate(async (dataUrl) => {
    const img = new Image();
    img.src = dataUrl;
    await img.decode();
    const w = img.naturalWidth;
    const h = img.naturalHeight;
    const read = (source) => {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      const ctx = c.getContext('2d');
      ctx.fillStyle = '#fff';
      ctx.fillRect(0, 0, w, h);
      ctx.drawImage(source, 0, 0);
      // As base64: a long array of numbers is slow to cross into node.
      const data = ctx.getImageData(0, 0, w, h).data;
      let binary = '';
      for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
      return btoa(binary);
    };
    const canvas = document.querySelector('canvas.graph-content');
    return { w, h, picture: read(img), canvas: read(canvas), dpr: window.devicePixelRatio };
  }, dataUrl).then((r) => ({
    ...r, picture: Buffer.from(r.picture, 'base64'), canvas: Buffer.from(r.canvas, 'base64'),
  }));
}

test('the PNG, and the SVG as Chromium draws it, are the canvas drawing at scale 1', async () => {
  const dir = mkdtempSync(path.join(tmpdir(), 'lumatrove-render-'));
  const t = await openGraph({ width: 2400, height: 900 });
  try {
    const { page } = t;
    await redraw(page, doc);
    await setView(page, 0, 0, 1);
    render(dir, ['-o', path.join(dir, 'doc.png')]);
    const png = readFileSync(path.join(dir, 'doc.png'));
    const { w, h, picture, canvas, dpr } = await pixels(page, `data:image/png;base64,${png.toString('base64')}`);
    assert.equal(dpr, 1);
    const area = await page.evaluate(() => {
      const c = document.querySelector('canvas.graph-content');
      return { width: c.width, height: c.height };
    });
    assert.ok(area.width >= w && area.height >= h, `the canvas ${area.width}x${area.height} holds the picture ${w}x${h}`);

    // Card geometry as the scene shows it: the row height, a card's width and the column step.
    const geometry = await page.evaluate(() => {
      const g = window.__lumatroveGraph;
      const link = g.nodes().find((n) => 'from' in n);
      return { row: g.textRect('', 'name', 0).height, cardWidth: link.from[0], columnStep: link.to[0] };
    });
    const ROW = geometry.row;
    const HALF = geometry.cardWidth / 2;
    const COLUMN_STEP = geometry.columnStep;
    const isTextRow = (y) => y % ROW >= 5 && y % ROW < ROW - 4;
    if (process.env.RENDER_DUMP) {
      writeFileSync(`${process.env.RENDER_DUMP}.json`, JSON.stringify({ w, h }));
      writeFileSync(`${process.env.RENDER_DUMP}.picture.rgba`, picture);
      writeFileSync(`${process.env.RENDER_DUMP}.canvas.rgba`, canvas);
    }
    const expectLikeCanvas = (what, picture) => {
      let outsideBad = 0;
      let bad = 0;
      for (let i = 0; i < w * h; i++) {
        let d = 0;
        for (let k = 0; k < 3; k++) d = Math.max(d, Math.abs(picture[i * 4 + k] - canvas[i * 4 + k]));
        const y = Math.floor(i / w);
        if (!isTextRow(y) && d > 8) outsideBad++;
        if (d > 96) bad++;
      }
      assert.ok(outsideBad <= w * h * 0.005, `${what}: ${outsideBad} of ${w * h} pixels outside text rows differ by more than 8`);
      assert.ok(bad <= w * h * 0.03, `${what}: ${bad} of ${w * h} pixels differ by more than 96`);

      // Ink extent of each text: per row band and per half card, the leftmost and rightmost pixel
      // darker than the fills.
      const inkExtents = (px) => {
        const out = [];
        for (let top = 0; top + ROW <= h; top += ROW) {
          for (let x0 = 0; x0 < w; x0 += x0 % COLUMN_STEP === 0 ? HALF : COLUMN_STEP - HALF) {
            let lo = -1;
            let hi = -1;
            for (let y = top + 5; y < top + ROW - 4; y++) {
              for (let x = x0 + 3; x < Math.min(w, x0 + HALF - 3); x++) {
                const j = (y * w + x) * 4;
                if (px[j] + px[j + 1] + px[j + 2] < 3 * 180) {
                  if (lo < 0 || x < lo) lo = x;
                  hi = Math.max(hi, x);
                }
              }
            }
            out.push({ top, x0, lo, hi });
          }
        }
        return out;
      };
      const mine = inkExtents(picture);
      const page_ = inkExtents(canvas);
      let inked = 0;
      for (let i = 0; i < mine.length; i++) {
        const a = mine[i];
        const b = page_[i];
        assert.equal(a.lo < 0, b.lo < 0, `${what}: text at ${a.x0},${a.top}: drawn in one and not the other`);
        if (a.lo < 0) continue;
        inked++;
        assert.ok(Math.abs(a.lo - b.lo) <= 1 && Math.abs(a.hi - b.hi) <= 1,
          `${what}: text at ${a.x0},${a.top}: ink ${a.lo}..${a.hi} in the picture, ${b.lo}..${b.hi} on the canvas`);
      }
      assert.ok(inked >= 20, `${what}: ${inked} texts compared`);
    };
    expectLikeCanvas('PNG', picture);

    // The SVG opens in Chromium at the picture's size, and Chromium draws it as the canvas: its texts
    // are text elements in the canvas's font, so the same tolerances hold.
    render(dir, ['-o', path.join(dir, 'doc.svg')]);
    const svg = readFileSync(path.join(dir, 'doc.svg'));
    const drawn = await pixels(page, `data:image/svg+xml;base64,${svg.toString('base64')}`);
    assert.deepEqual({ width: drawn.w, height: drawn.h }, { width: w, height: h });
    expectLikeCanvas('SVG', drawn.picture);
  } finally {
    await t.close();
    rmSync(dir, { recursive: true, force: true });
  }
});
