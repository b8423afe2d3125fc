// Bundling the connectors of a column gap: runs of neighbours closer than `near` become one area
// plus its two edge lines, and every connector of a run stays within `near` of what is drawn.
import { describe, expect, it } from 'vitest';
import { ConnectorBundler, type PathSink } from '../../src/page/canvas/connector_bundles';

type Segment = [number, number, number, number];

class Recorder implements PathSink {
  figures: [number, number][][] = [];
  moveTo(x: number, y: number): void {
    this.figures.push([[x, y]]);
  }
  lineTo(x: number, y: number): void {
    this.figures[this.figures.length - 1].push([x, y]);
  }
  closePath(): void {}
}

function bundle(gaps: Segment[][], near = 0.5) {
  const lines = new Recorder();
  const areas: [number, number][][] = [];
  const bundler = new ConnectorBundler(lines, (area: Recorder) => areas.push(area.figures[0]), near, () => new Recorder());
  for (const gap of gaps) {
    for (const s of gap) bundler.add(...s);
    bundler.flush();
  }
  return { lines: lines.figures, areas, bundler };
}

// A gap from x 100 to 124 seen through a band from y -10 to 810: connectors from rows 9 px apart on
// the left to cards 72 px apart on the right, far above and below the band, clipped to it.
function fan(count: number, first: number): Segment[] {
  const out: Segment[] = [];
  for (let i = first; i < first + count; i++) {
    const ya = -2000 + 9 * (i - first) - 40000;
    const yb = 72 * i - 30000;
    const clip = (y: number) => Math.min(810, Math.max(-10, y));
    const at = (y: number) => 100 + ((y - ya) / (yb - ya)) * 24;
    if ((ya < -10 && yb < -10) || (ya > 810 && yb > 810)) continue;
    out.push([at(clip(ya)), clip(ya), at(clip(yb)), clip(yb)]);
  }
  return out;
}

function inside(p: [number, number], poly: [number, number][]): boolean {
  let wind = false;
  for (let i = 0, j = poly.length - 1; i < poly.length; j = i++) {
    const [xi, yi] = poly[i];
    const [xj, yj] = poly[j];
    if (yi > p[1] !== yj > p[1] && p[0] < ((xj - xi) * (p[1] - yi)) / (yj - yi) + xi) wind = !wind;
  }
  return wind;
}

function distanceToOutline(p: [number, number], poly: [number, number][]): number {
  let best = Infinity;
  for (let i = 0, j = poly.length - 1; i < poly.length; j = i++) {
    const [ax, ay] = poly[j];
    const [bx, by] = poly[i];
    const len = (bx - ax) ** 2 + (by - ay) ** 2;
    const t = len ? Math.max(0, Math.min(1, ((p[0] - ax) * (bx - ax) + (p[1] - ay) * (by - ay)) / len)) : 0;
    best = Math.min(best, Math.hypot(p[0] - ax - t * (bx - ax), p[1] - ay - t * (by - ay)));
  }
  return best;
}

describe('connector bundles', () => {
  it.each([
    ['one connector is a line', [[[0, 0, 80, 40]]], 1, 0],
    ['connectors apart are lines', [[[0, 0, 80, 40], [0, 30, 80, 70], [0, 60, 80, 100]]], 3, 0],
    ['close at one end only are lines', [[[0, 0, 80, 40], [0, 0.2, 80, 70]]], 2, 0],
    ['two close ones are an area between two lines', [[[0, 0, 80, 40], [0, 0.3, 80, 40.3]]], 2, 1],
    ['runs end at the end of a gap', [[[0, 0, 80, 40]], [[0, 0.1, 80, 40.1]]], 2, 0],
    ['two dense runs apart are two areas', [[[0, 0, 80, 40], [0, 0.3, 80, 40.3], [0, 50, 80, 90], [0, 50.4, 80, 90.4]]], 4, 2],
  ] as [string, Segment[][], number, number][])('%s', (_name, gaps, lineCount, areaCount) => {
    const { lines, areas } = bundle(gaps);
    expect(lines.length).toBe(lineCount);
    expect(areas.length).toBe(areaCount);
  });

  it('a gap crossed by thousands is a few path points, and covers every connector', () => {
    const segments = fan(4000, 0);
    expect(segments.length).toBeGreaterThan(1000);
    const { lines, areas, bundler } = bundle([segments]);
    expect(bundler.connectors).toBe(segments.length);
    const points = lines.flat().length + areas.flat().length;
    expect(points).toBeLessThan(100);
    for (const [x1, y1, x2, y2] of segments) {
      for (const p of [[x1, y1], [(x1 + x2) / 2, (y1 + y2) / 2], [x2, y2]] as [number, number][]) {
        const near = areas.some((a) => inside(p, a) || distanceToOutline(p, a) <= 0.5) ||
          lines.some(([a, b]) => distanceToOutline(p, [a, b]) <= 0.5);
        expect(near, `${p}`).toBe(true);
      }
    }
  });
});
