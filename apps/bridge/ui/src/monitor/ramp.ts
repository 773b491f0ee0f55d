// Cell colours of the debugger: grey by level ("Mono") or a five-stop heat ramp ("Value").

export type Rgb = readonly [number, number, number];
export type Colouring = 'mono' | 'value';

/** Black, blue, green, orange, red at 0, 64, 128, 191 and 255 (equally spaced in value). */
export const RAMP_STOPS: readonly Rgb[] = [
  [0, 0, 0],
  [0, 102, 255],
  [0, 204, 102],
  [255, 149, 0],
  [255, 51, 51],
];

export function rampColour(v: number): Rgb {
  const r = (v / 255) * 4;
  const s = Math.min(Math.floor(r), 3);
  const t = r - s;
  const a = RAMP_STOPS[s]!;
  const b = RAMP_STOPS[s + 1]!;
  return [0, 1, 2].map((i) => Math.round(a[i]! + (b[i]! - a[i]!) * t)) as unknown as Rgb;
}

export function colourOf(v: number, colouring: Colouring): Rgb {
  return colouring === 'mono' ? [v, v, v] : rampColour(v);
}

/** Text on a cell turns black once the background is light enough to read it. */
export const DARK_TEXT_ABOVE: Record<Colouring, number> = { mono: 140, value: 150 };

/** The 256 colours of a colouring as RGBA bytes, for filling images. */
export function rgbaTable(colouring: Colouring): Uint8ClampedArray {
  const table = new Uint8ClampedArray(256 * 4);
  for (let v = 0; v < 256; v++) {
    const [r, g, b] = colourOf(v, colouring);
    table.set([r, g, b, 255], v * 4);
  }
  return table;
}

/** The 256 colours of a colouring as CSS text, for the detail cells. */
export function cssTable(colouring: Colouring): string[] {
  return Array.from({ length: 256 }, (_, v) => `rgb(${colourOf(v, colouring).join(',')})`);
}
