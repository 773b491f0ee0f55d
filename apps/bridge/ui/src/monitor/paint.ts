// Drawing the debugger without React: the detail grid cell by cell, only where a value changed, and
// the overview as one 32 × 16 image per universe.

import { CHANNELS } from './dmxBlock';
import { DARK_TEXT_ABOVE, cssTable, rgbaTable, type Colouring } from './ramp';

const CSS = { mono: cssTable('mono'), value: cssTable('value') };
const RGBA = { mono: rgbaTable('mono'), value: rgbaTable('value') };

export interface DetailGrid {
  /** Forgets what was drawn, so the next paint sets every cell. */
  reset(): void;
  paint(block: Uint8Array, universe: number, colouring: Colouring): void;
}

export function detailGrid(cells: readonly HTMLElement[]): DetailGrid {
  // -1: not drawn yet
  const drawn = new Int16Array(CHANNELS).fill(-1);
  return {
    reset: () => drawn.fill(-1),
    paint(block, universe, colouring) {
      const base = universe * CHANNELS;
      const css = CSS[colouring];
      const darkAbove = DARK_TEXT_ABOVE[colouring];
      for (let c = 0; c < CHANNELS; c++) {
        const v = block[base + c]!;
        if (drawn[c] === v) continue;
        drawn[c] = v;
        const cell = cells[c];
        if (!cell) continue;
        const style = cell.style;
        if (v === 0) {
          cell.className = 'dbg-cell zero';
          cell.textContent = String(c + 1);
          style.background = '';
          style.color = '';
        } else {
          cell.className = 'dbg-cell';
          cell.textContent = String(v);
          style.background = css[v]!;
          style.color = v > darkAbove ? '#000' : '#fff';
        }
      }
    },
  };
}

export const TILE_W = 32;
export const TILE_H = 16;

/** Every universe's picture redrawn from the block through one reused 32 × 16 image. */
export function paintOverview(block: Uint8Array, canvases: readonly (HTMLCanvasElement | null)[], colouring: Colouring): void {
  const table = RGBA[colouring];
  let image: ImageData | null = null;
  canvases.forEach((canvas, u) => {
    const ctx = canvas?.getContext('2d');
    if (!ctx) return;
    image ??= ctx.createImageData(TILE_W, TILE_H);
    const px = image.data;
    const base = u * CHANNELS;
    for (let c = 0; c < CHANNELS; c++) {
      const v = block[base + c]! * 4;
      const o = c * 4;
      px[o] = table[v]!;
      px[o + 1] = table[v + 1]!;
      px[o + 2] = table[v + 2]!;
      px[o + 3] = 255;
    }
    ctx.putImageData(image, 0, 0);
  });
}
