import { describe, expect, it } from 'vitest';
import { colourOf, cssTable, rampColour, rgbaTable } from './ramp';

describe('value ramp', () => {
  it.each([
    // the stops
    { v: 0, rgb: [0, 0, 0] },
    { v: 63.75, rgb: [0, 102, 255] },
    { v: 127.5, rgb: [0, 204, 102] },
    { v: 191.25, rgb: [255, 149, 0] },
    { v: 255, rgb: [255, 51, 51] },
    // between them: r = v / 255 × 4, the part of r past the stop blends linearly
    { v: 1, rgb: [0, 2, 4] },
    { v: 32, rgb: [0, 51, 128] },
    { v: 64, rgb: [0, 102, 254] },
    { v: 128, rgb: [2, 204, 101] },
    { v: 160, rgb: [130, 176, 50] },
    { v: 192, rgb: [255, 148, 1] },
    { v: 254, rgb: [255, 53, 50] },
  ])('value $v is rgb $rgb', ({ v, rgb }) => {
    expect(rampColour(v)).toEqual(rgb);
  });

  it('mono is the grey of the level', () => {
    expect([colourOf(0, 'mono'), colourOf(200, 'mono')]).toEqual([
      [0, 0, 0],
      [200, 200, 200],
    ]);
  });

  it('tables hold every level', () => {
    const rgba = rgbaTable('value');
    expect([...rgba.slice(255 * 4)]).toEqual([255, 51, 51, 255]);
    expect(cssTable('value')[32]).toBe('rgb(0,51,128)');
    expect(cssTable('mono')).toHaveLength(256);
  });
});
