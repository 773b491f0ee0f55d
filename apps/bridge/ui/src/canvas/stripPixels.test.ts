import { describe, expect, it } from 'vitest';
import { STRIP_CHANNELS, stripColumns, stripPixels } from './stripPixels';

const greys = (frame: Uint8Array | undefined, columns: number): number[] => {
  const out = new Uint8ClampedArray(columns * 4);
  stripPixels(frame, columns, out);
  return Array.from({ length: columns }, (_, c) => out[c * 4]!);
};

describe('DMX strip pixels', () => {
  it.each([73, 100, 200, 511, 512, 1, 7])('a single channel at full shows at %i columns, wherever it is', (columns) => {
    for (let ch = 0; ch < STRIP_CHANNELS; ch++) {
      const frame = new Uint8Array(STRIP_CHANNELS);
      frame[ch] = 255;
      const row = greys(frame, columns);
      expect(row.filter((v) => v === 255), `channel ${ch + 1}`).toHaveLength(1);
      expect(row.filter((v) => v !== 0 && v !== 255)).toEqual([]);
    }
  });

  it('a column shows the highest value of its channels', () => {
    const frame = new Uint8Array(STRIP_CHANNELS);
    frame[0] = 10;
    frame[1] = 200;
    frame[2] = 30;
    frame[511] = 7;
    expect(greys(frame, 128).slice(0, 2)).toEqual([200, 0]);
    expect(greys(frame, 128).at(-1)).toBe(7);
    expect(greys(frame, 512).slice(0, 3)).toEqual([10, 200, 30]);
  });

  it('no frame is black and opaque', () => {
    const out = new Uint8ClampedArray(73 * 4);
    stripPixels(undefined, 73, out);
    expect(Array.from(out.slice(0, 8))).toEqual([0, 0, 0, 255, 0, 0, 0, 255]);
  });

  it.each([
    { width: 72.4, columns: 73 },
    { width: 1024, columns: 512 },
    { width: 0, columns: 1 },
  ])('a strip $width pixels wide gets $columns columns', ({ width, columns }) => {
    expect(stripColumns(width)).toBe(columns);
  });
});
