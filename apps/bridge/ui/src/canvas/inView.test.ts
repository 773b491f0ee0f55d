import { describe, expect, it } from 'vitest';
import { DETAIL_ZOOM, drawnInFull, FULL_PER_FRAME, fittedViewport, newlyInView, nextToDraw, readable, viewedRect } from './inView';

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

describe('which nodes are drawn in full', () => {
  const keys = ['s1', 's2', 'm1', 'm2', 'o1'];
  it.each([
    { name: 'readable: those seen in view, and the held ones', detailed: true, shown: ['s1', 'm1'], held: ['o1'], want: ['s1', 'm1', 'o1'] },
    { name: 'too far out to read: only the held ones, though others were drawn in full before', detailed: false, shown: ['s1', 'm1', 'm2'], held: ['m2'], want: ['m2'] },
    { name: 'too far out, nothing held: all stand-ins', detailed: false, shown: keys, held: [], want: [] },
    { name: 'a held key of a node no longer placed draws nothing', detailed: false, shown: [], held: ['m9'], want: [] },
  ])('$name', ({ detailed, shown, held, want }) => {
    expect([...drawnInFull(keys, detailed, new Set(shown), new Set(held))]).toEqual(want);
  });

  it('is readable from the detail zoom up; the least zoom a large show fits at is not', () => {
    expect([0.2, DETAIL_ZOOM - 0.01, DETAIL_ZOOM, 1].map(readable)).toEqual([false, false, true, true]);
    // an 11 px label below the detail zoom is under 4 px on screen
    expect(11 * DETAIL_ZOOM).toBeLessThan(4);
  });
});

describe('the stand-ins drawn in full next', () => {
  // a column of collapsed routes 46 apart; the view's middle is at y = 1000
  const rect = { x: 0, y: 500, width: 1000, height: 1000 };
  const routes = column(40);

  it('are the nearest the middle of the view first, at most the limit, none outside it', () => {
    // m22 (y 966..994) is nearest the middle, then m23 and m21, then m24 and m20
    expect(nextToDraw(routes, rect, new Set(), 5)).toEqual(['m22', 'm23', 'm21', 'm24', 'm20']);
  });

  it('skip the nodes already drawn, and name every one left when fewer than the limit remain', () => {
    const inRect = newlyInView(routes, rect, new Set());
    const drawn = new Set(inRect.slice(2));
    expect(nextToDraw(routes, rect, drawn, 5)).toEqual(inRect.slice(0, 2));
    expect(nextToDraw(routes, rect, new Set(inRect), 5)).toEqual([]);
  });

  it('come to every node in view within a frame per limit', () => {
    const shown = new Set<string>();
    let frames = 0;
    for (let keys = nextToDraw(routes, rect, shown, FULL_PER_FRAME); keys.length > 0; keys = nextToDraw(routes, rect, shown, FULL_PER_FRAME)) {
      expect(keys.length).toBeLessThanOrEqual(FULL_PER_FRAME);
      for (const k of keys) shown.add(k);
      frames++;
    }
    const inRect = newlyInView(routes, rect, new Set());
    expect([...shown].sort()).toEqual([...inRect].sort());
    expect(frames).toBe(Math.ceil(inRect.length / FULL_PER_FRAME));
  });
});
