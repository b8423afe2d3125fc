// The canvas's frames: a change asks for one frame (at most one is pending), and a frame draws the
// visible scene and resolves everyone waiting for it. It keeps the count of frames and the cost of
// the last one for the test hook and the page benchmark.
import type { DrawStats } from './scene_draw';

export class FrameLoop {
  frames = 0;
  lastStats: DrawStats = { cards: 0, texts: 0, connectors: 0 };
  lastFrameMs = 0;
  private pending = 0;
  private waiters: (() => void)[] = [];

  /**
   * paint draws one frame; ready runs first and may decline the frame (when it has started a fresh
   * one itself, for example after the pixel density changed).
   */
  constructor(
    private readonly paint: () => DrawStats,
    private readonly ready: () => boolean,
  ) {}

  invalidate(): void {
    if (!this.pending) this.pending = requestAnimationFrame(() => this.draw());
  }

  /** Draws a frame now. */
  draw(): void {
    if (this.pending) cancelAnimationFrame(this.pending);
    this.pending = 0;
    if (!this.ready()) return;
    const started = performance.now();
    this.lastStats = this.paint();
    this.lastFrameMs = performance.now() - started;
    this.frames++;
    const waiters = this.waiters;
    this.waiters = [];
    for (const w of waiters) w();
  }

  /** Resolves once the next frame has been drawn. */
  nextFrame(): Promise<void> {
    return new Promise<void>((resolve) => {
      this.waiters.push(resolve);
      this.invalidate();
    });
  }
}
