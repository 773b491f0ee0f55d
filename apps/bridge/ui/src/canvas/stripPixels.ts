// A DMX strip drawn at the width it is shown: each pixel column stands for a run of channels and shows
// the highest of their values, so a single channel up is never dropped however narrow the strip.

export const STRIP_CHANNELS = 512;

/** Pixel columns for a strip shown over `width` device pixels: one per pixel, at most one per channel. */
export function stripColumns(width: number): number {
  return Math.max(1, Math.min(STRIP_CHANNELS, Math.ceil(width)));
}

/**
 * Grey RGBA pixels (value v is grey v) of one row of `columns` pixels into `out`; column c covers
 * channels floor(c × 512 / columns) up to the next column's first, so every channel falls in exactly
 * one column. No frame gives black.
 */
export function stripPixels(frame: Uint8Array | undefined, columns: number, out: Uint8ClampedArray): void {
  for (let c = 0; c < columns; c++) {
    let v = 0;
    if (frame) {
      const end = Math.floor(((c + 1) * STRIP_CHANNELS) / columns);
      for (let i = Math.floor((c * STRIP_CHANNELS) / columns); i < end; i++) if (frame[i]! > v) v = frame[i]!;
    }
    const o = c * 4;
    out[o] = v;
    out[o + 1] = v;
    out[o + 2] = v;
    out[o + 3] = 255;
  }
}
