// Drawing the debugger without React: the detail grid cell by cell, only where a value changed, and
// the overview as one 32 × 16 image per universe.

import { CHANNELS } from './dmxBlock';
import { DARK_TEXT_ABOVE, cssTable, rgbaTable, type Colouring } from './ramp';

const CSS = { mono: cssTable('mono'), value: cssTable('value') };
const RGBA = { mono: rgbaTable('mono'), value: rgbaTable('value') };

export interface DetailGrid {
  /** Forgets what was drawn, so the next paint sets every cell. */
  reset(): void;
  /** Lays the 32 × 16 cells out over the given width (CSS pixels); everything is drawn afresh. */
  resize(width: number): void;
  paint(block: Uint8Array, universe: number, colouring: Colouring): void;
  /** The channel index (0-based) under a point of the canvas in CSS pixels, or null between cells. */
  channelAt(x: number, y: number): number | null;
  /** Where a channel's cell lies, in CSS pixels. */
  cellBox(c: number): { x: number; y: number; w: number; h: number };
}

export const COLUMNS = 32;
export const ROWS = CHANNELS / COLUMNS;
export const CELL_H = 20;
const GAP = 1;
const MIN_CELL_W = 18;
/** An empty channel is dark and shows its number in dim text. */
export const ZERO_BACKGROUND = '#161616';
const ZERO_TEXT = '#4a4a4a';
const FONT = "'DejaVu Sans Mono', ui-monospace, monospace";

/**
 * The detail grid drawn on one canvas. Every cell a value can give is drawn once into an atlas, whole
 * and opaque (a value on its colour, or a channel number on the dark background). A changed cell is
 * then a copy of its pixels from the atlas into the frame, and the box around the changed cells goes to
 * the canvas in one image: no text shaping, style, layout, blending or per-cell canvas call per frame.
 */
export function detailGrid(canvas: HTMLCanvasElement): DetailGrid {
  const ctx = canvas.getContext('2d', { alpha: false });
  // -1: not drawn yet
  const drawn = new Int16Array(CHANNELS).fill(-1);
  let cellW = 26;
  let dpr = 1;
  let frame: ImageData | null = null;
  let pixels = new Uint32Array(0);
  let atlas: Uint32Array | null = null;
  let atlasColouring: Colouring | null = null;
  const slotW = () => Math.round(cellW * dpr);
  const slotH = () => Math.round(CELL_H * dpr);
  const cellX = (c: number) => (c % COLUMNS) * (cellW + GAP);
  const cellY = (c: number) => Math.floor(c / COLUMNS) * (CELL_H + GAP);

  /** Slots 1 to 255: the values on their colours; 256 to 767: channel numbers 1 to 512. */
  const buildAtlas = (colouring: Colouring): Uint32Array => {
    const sw = slotW();
    const sh = slotH();
    const a = document.createElement('canvas');
    a.width = COLUMNS * sw;
    a.height = 24 * sh;
    const g = a.getContext('2d', { alpha: false, willReadFrequently: true })!;
    g.font = `${10 * dpr}px ${FONT}`;
    g.textAlign = 'center';
    g.textBaseline = 'middle';
    const css = CSS[colouring];
    for (let k = 1; k < 256 + CHANNELS; k++) {
      const x = (k % COLUMNS) * sw;
      const y = Math.floor(k / COLUMNS) * sh;
      const value = k < 256;
      g.fillStyle = value ? css[k]! : ZERO_BACKGROUND;
      g.fillRect(x, y, sw, sh);
      g.fillStyle = !value ? ZERO_TEXT : k > DARK_TEXT_ABOVE[colouring] ? '#000' : '#fff';
      g.fillText(String(value ? k : k - 255), x + sw / 2, y + sh / 2 + 0.5 * dpr);
    }
    return new Uint32Array(g.getImageData(0, 0, a.width, a.height).data.buffer);
  };

  return {
    reset: () => drawn.fill(-1),
    resize(width) {
      cellW = Math.max(MIN_CELL_W, Math.floor((width - GAP * (COLUMNS - 1)) / COLUMNS));
      dpr = globalThis.devicePixelRatio || 1;
      const w = COLUMNS * (cellW + GAP) - GAP;
      const h = ROWS * (CELL_H + GAP) - GAP;
      canvas.style.width = `${w}px`;
      canvas.style.height = `${h}px`;
      canvas.width = Math.round(w * dpr);
      canvas.height = Math.round(h * dpr);
      frame = ctx ? ctx.createImageData(canvas.width, canvas.height) : null;
      pixels = frame ? new Uint32Array(frame.data.buffer) : new Uint32Array(0);
      pixels.fill(0xff000000); // opaque black between the cells
      atlas = null;
      drawn.fill(-1);
    },
    paint(block, universe, colouring) {
      if (!ctx || !frame) return;
      if (!atlas || atlasColouring !== colouring) {
        atlas = buildAtlas(colouring);
        atlasColouring = colouring;
      }
      const base = universe * CHANNELS;
      const sw = slotW();
      const sh = slotH();
      const atlasW = COLUMNS * sw;
      const frameW = frame.width;
      // the box around the changed cells goes to the canvas: a window painted in software repaints
      // that box, so a few faders moving cost a few cells rather than whole rows
      let top = Infinity;
      let bottom = -1;
      let left = Infinity;
      let right = -1;
      for (let c = 0; c < CHANNELS; c++) {
        const v = block[base + c]!;
        if (drawn[c] === v) continue;
        drawn[c] = v;
        const x = Math.round(cellX(c) * dpr);
        const y = Math.round(cellY(c) * dpr);
        const k = v === 0 ? 256 + c : v;
        let from = Math.floor(k / COLUMNS) * sh * atlasW + (k % COLUMNS) * sw;
        let to = y * frameW + x;
        for (let row = 0; row < sh; row++, from += atlasW, to += frameW) {
          for (let i = 0; i < sw; i++) pixels[to + i] = atlas[from + i]!;
        }
        if (y < top) top = y;
        if (y + sh > bottom) bottom = y + sh;
        if (x < left) left = x;
        if (x + sw > right) right = x + sw;
      }
      if (bottom > top) ctx.putImageData(frame, 0, 0, left, top, right - left, bottom - top);
    },
    channelAt(x, y) {
      const col = Math.floor(x / (cellW + GAP));
      const row = Math.floor(y / (CELL_H + GAP));
      if (col < 0 || col >= COLUMNS || row < 0 || row >= ROWS) return null;
      return row * COLUMNS + col;
    },
    cellBox: (c) => ({ x: cellX(c), y: cellY(c), w: cellW, h: CELL_H }),
  };
}

export const TILE_W = 32;
export const TILE_H = 16;

/**
 * Every universe's picture redrawn from the block through one reused 32 × 16 image (channel 1 top
 * left, row by row); the tile's canvas is that size and the page scales it up without smoothing.
 */
export function paintOverview(block: Uint8Array, canvases: readonly (HTMLCanvasElement | null)[], colouring: Colouring): void {
  const table = new Uint32Array(RGBA[colouring].buffer);
  let image: ImageData | null = null;
  let pixels = new Uint32Array(0);
  canvases.forEach((canvas, u) => {
    const ctx = canvas?.getContext('2d');
    if (!ctx) return;
    if (!image) {
      image = ctx.createImageData(TILE_W, TILE_H);
      pixels = new Uint32Array(image.data.buffer);
    }
    const base = u * CHANNELS;
    for (let c = 0; c < CHANNELS; c++) pixels[c] = table[block[base + c]!]!;
    ctx.putImageData(image, 0, 0);
  });
}
