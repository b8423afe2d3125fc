// Where thousands of connectors cross one column gap on screen, neighbours lie closer than a pixel
// and together cover a solid area; adding each to the path costs more than drawing it (every path
// call crosses into the browser). So a run of connectors whose neighbours' ends lie within `near`
// of each other is drawn as the area between its first and last connector, plus those two lines.
// Every point of that area lies within `near` of some connector of the run, as the area between two
// neighbours is the quadrilateral of their ends and the ends of the whole run lie on the clipping
// rectangle's edges, which keeps the area's outline to a few points.

/** The part of Path2D the bundler writes to. */
export interface PathSink {
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  closePath(): void;
}

export class ConnectorBundler<Area extends PathSink = Path2D> {
  /** Connectors added since the last flush, and the runs drawn as areas. */
  connectors = 0;
  bundles = 0;
  private count = 0;
  private first = [0, 0, 0, 0];
  private last = [0, 0, 0, 0];
  private readonly left: number[] = [];
  private readonly right: number[] = [];

  /**
   * Lines go to `lines` (to be stroked); each area is handed to `fill` as a path of its own (a browser
   * fills one outline quickly but a path of many slowly). Both are drawn in the same colour.
   */
  constructor(
    private readonly lines: PathSink,
    private readonly fill: (area: Area) => void,
    private readonly near: number,
    private readonly newPath: () => Area,
  ) {}

  /**
   * Adds the next connector of a gap, clipped: (x1, y1) its left end, (x2, y2) its right end. The
   * connectors of one gap come in their column's order, where neither end ever moves up.
   */
  add(x1: number, y1: number, x2: number, y2: number): void {
    this.connectors++;
    const l = this.last;
    if (this.count > 0 && Math.hypot(x1 - l[0], y1 - l[1]) <= this.near && Math.hypot(x2 - l[2], y2 - l[3]) <= this.near) {
      this.count++;
      extend(this.left, x1, y1);
      extend(this.right, x2, y2);
    } else {
      this.flush();
      this.count = 1;
      this.first[0] = x1;
      this.first[1] = y1;
      this.first[2] = x2;
      this.first[3] = y2;
      this.left.length = 0;
      this.right.length = 0;
      this.left.push(x1, y1);
      this.right.push(x2, y2);
    }
    l[0] = x1;
    l[1] = y1;
    l[2] = x2;
    l[3] = y2;
  }

  /** Ends the open run (at the end of a gap). */
  flush(): void {
    if (this.count === 0) return;
    const f = this.first;
    const l = this.last;
    this.lines.moveTo(f[0], f[1]);
    this.lines.lineTo(f[2], f[3]);
    if (this.count > 1) {
      this.lines.moveTo(l[0], l[1]);
      this.lines.lineTo(l[2], l[3]);
      const { left, right } = this;
      const area = this.newPath();
      area.moveTo(left[0], left[1]);
      for (let i = 2; i < left.length; i += 2) area.lineTo(left[i], left[i + 1]);
      for (let i = right.length - 2; i >= 0; i -= 2) area.lineTo(right[i], right[i + 1]);
      area.closePath();
      this.fill(area);
      this.bundles++;
    }
    this.count = 0;
  }
}

/**
 * Appends a point to an outline, leaving out a middle point that lies between its neighbours on
 * one horizontal or vertical line (clipped ends follow the clipping rectangle's edges).
 */
function extend(chain: number[], x: number, y: number): void {
  const n = chain.length;
  const bx = chain[n - 2];
  const by = chain[n - 1];
  if (bx === x && by === y) return;
  if (n >= 4) {
    const ax = chain[n - 4];
    const ay = chain[n - 3];
    const between = (ax === bx && bx === x && (ay - by) * (by - y) >= 0) ||
      (ay === by && by === y && (ax - bx) * (bx - x) >= 0);
    if (between) {
      chain[n - 2] = x;
      chain[n - 1] = y;
      return;
    }
  }
  chain.push(x, y);
}
