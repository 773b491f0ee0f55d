import { describe, expect, it } from 'vitest';
import { fittedViewport, newlyInView, viewedRect } from './inView';

const node = (key: string, x: number, y: number, width = 200, height = 28) => ({ key, x, y, width, height });

/** A column of `n` collapsed routes, 46 apart as the placement stacks them. */
const column = (n: number) => Array.from({ length: n }, (_, i) => node(`m${i + 1}`, 360, i * 46, 250));

describe('the first view', () => {
  it.each([
    { name: 'no nodes', nodes: [], pane: [1000, 800], want: null },
    { name: 'a pane of no size', nodes: column(3), pane: [0, 0], want: null },
    // 250 × 120 fits ten times over: kept at 1:1, centred
    { name: 'a small show is not blown up', nodes: column(3), pane: [1000, 800], want: { x: 500 - 485, y: 400 - 60, zoom: 1 } },
    // 11 758 high: far below the least zoom, so centred at 0.2 with the ends out of view
    { name: 'a tall show stops at the least zoom', nodes: column(256), pane: [1000, 800], want: { x: 500 - 485 * 0.2, y: 400 - 5879 * 0.2, zoom: 0.2 } },
    // 1 000 wide in a pane of 1 000: a tenth of the pane on each side
    { name: 'a wide show keeps a tenth of the pane on each side', nodes: [node('s1', 0, 0), node('o1', 800, 0)], pane: [1000, 800], want: { x: 100, y: 400 - 14 * 0.8, zoom: 0.8 } },
  ])('$name', ({ nodes, pane, want }) => {
    const got = fittedViewport(nodes, pane[0]!, pane[1]!);
    if (want === null) expect(got).toBeNull();
    else {
      expect(got!.zoom).toBeCloseTo(want.zoom, 6);
      expect(got!.x).toBeCloseTo(want.x, 6);
      expect(got!.y).toBeCloseTo(want.y, 6);
    }
  });
});

describe('what the view shows', () => {
  it('is the pane at the zoom, widened by the margin of it on every side', () => {
    expect(viewedRect({ x: -100, y: 50, zoom: 0.5 }, 1000, 800, 0)).toEqual({ x: 200, y: -100, width: 2000, height: 1600 });
    expect(viewedRect({ x: -100, y: 50, zoom: 0.5 }, 1000, 800, 0.25)).toEqual({ x: -300, y: -500, width: 3000, height: 2400 });
  });

  it.each([
    { name: 'nodes inside, across an edge, and outside', shown: [], want: ['a', 'b', 'c'] },
    { name: 'nodes already drawn in full are not named again', shown: ['b'], want: ['a', 'c'] },
  ])('$name', ({ shown, want }) => {
    const rect = { x: 0, y: 0, width: 1000, height: 500 };
    const nodes = [
      node('a', 100, 100),
      node('b', -150, 480), // reaches in over the left and bottom sides
      node('c', 990, -20), // one pixel each way
      node('d', 1000, 100), // touches the right side only
      node('e', 100, -28), // touches the top only
      node('f', 100, 900),
    ];
    expect(newlyInView(nodes, rect, new Set(shown))).toEqual(want);
  });
});
