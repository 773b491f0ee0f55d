import { describe, expect, it } from 'vitest';
import { dashSeen, flowOffset } from './flow';

describe('the moving dash', () => {
  it.each([
    { ms: 0, want: 0 },
    { ms: 99, want: 0 },
    { ms: 100, want: -3.43 },
    { ms: 250, want: -6.86 },
    // 0.7 s: 24 units, which is 2 units into the third 11-unit pattern
    { ms: 700, want: -2 },
    { ms: 7000, want: -9 },
  ])('$ms ms after the start it has moved $want units into its pattern, in whole steps', ({ ms, want }) => {
    expect(flowOffset(ms)).toBeCloseTo(want, 2);
  });
});

describe('where dashes are drawn', () => {
  // a 1000 × 600 canvas panned so that flow point (100, 50) is at its top left, at zoom 1
  const view = (zoom: number) => ({ transform: [-100 * zoom, -50 * zoom, zoom] as const, width: 1000, height: 600 });
  it.each([
    { name: 'an edge across the view', ends: [0, 100, 400, 300], zoom: 1, seen: true },
    { name: 'an edge left of the view, within the curve\'s bulge', ends: [-100, 100, 60, 100], zoom: 1, seen: true },
    { name: 'an edge far left of the view', ends: [-400, 100, -100, 100], zoom: 1, seen: false },
    { name: 'an edge below the view', ends: [200, 700, 500, 900], zoom: 1, seen: false },
    { name: 'an edge above the view', ends: [200, -300, 500, 40], zoom: 1, seen: false },
    { name: 'an edge from above to below the view', ends: [200, -300, 500, 900], zoom: 1, seen: true },
    { name: 'the same edge zoomed out so far a dash is under 1.5 pixels', ends: [0, 100, 400, 300], zoom: 0.4, seen: false },
    { name: 'a routes column zoomed to one half', ends: [0, 100, 400, 300], zoom: 0.5, seen: true },
  ])('$name', ({ ends, zoom, seen }) => {
    const [sx, sy, tx, ty] = ends as [number, number, number, number];
    expect(dashSeen(sx, sy, tx, ty, view(zoom))).toBe(seen);
  });
});
