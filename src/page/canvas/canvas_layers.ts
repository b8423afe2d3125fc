// The graph's layers: the content canvas, the overlay canvas that takes the pointer, and the layer
// that holds the in-place edit box, all stacked over the graph area. They follow the area's size
// and the display's pixel density (a move to a display of another density changes no size, so its
// media query is watched too), and report every change so that a frame can be drawn at once.
export class CanvasLayers {
  readonly content = document.createElement('canvas');
  readonly overlay = document.createElement('canvas');
  readonly editLayer = document.createElement('div');
  readonly ctx: CanvasRenderingContext2D;
  width = 0;
  height = 0;
  dpr = 1;
  private densityQuery: MediaQueryList | null = null;
  private readonly onDensity = () => this.resize();

  constructor(
    private readonly area: HTMLElement,
    private readonly resized: () => void,
  ) {
    if (getComputedStyle(area).position === 'static') area.style.position = 'relative';
    area.style.overflow = 'hidden';
    this.content.className = 'graph-layer graph-content';
    this.overlay.className = 'graph-layer graph-overlay';
    this.editLayer.className = 'graph-layer graph-edit-layer';
    this.editLayer.style.pointerEvents = 'none';
    area.append(this.content, this.overlay, this.editLayer);
    this.ctx = this.content.getContext('2d')!;
  }

  /** Starts following the area's size. */
  observe(): void {
    new ResizeObserver(() => this.resize()).observe(this.area);
    this.resize();
  }

  /** Sizes the layers to the area at the current density; nothing happens when neither changed. */
  resize(): void {
    const w = this.area.clientWidth;
    const h = this.area.clientHeight;
    const ratio = window.devicePixelRatio || 1;
    if (w === this.width && h === this.height && ratio === this.dpr) return;
    this.width = w;
    this.height = h;
    this.dpr = ratio;
    for (const layer of [this.content, this.overlay]) {
      layer.width = Math.max(1, Math.round(w * ratio));
      layer.height = Math.max(1, Math.round(h * ratio));
      layer.style.width = `${w}px`;
      layer.style.height = `${h}px`;
    }
    this.editLayer.style.width = `${w}px`;
    this.editLayer.style.height = `${h}px`;
    this.densityQuery?.removeEventListener('change', this.onDensity);
    this.densityQuery = window.matchMedia(`(resolution: ${ratio}dppx)`);
    this.densityQuery.addEventListener('change', this.onDensity);
    this.resized();
  }

  /** A point of a pointer event in area pixels. */
  localPoint(e: { clientX: number; clientY: number }): { x: number; y: number } {
    const rect = this.area.getBoundingClientRect();
    return { x: e.clientX - rect.left - this.area.clientLeft, y: e.clientY - rect.top - this.area.clientTop };
  }
}
