import { describe, expect, it, vi } from 'vitest';
import { graph, output, route, source } from '../testing/graphs';
import type { NodePositions, RoutingGraph } from '../model/graph';
import { placeNodes, routeHeight, type LayoutInput } from './layout';
import { visibleItems } from './visible';

const show = () =>
  graph({
    sources: [source(1, 'art_net', [[0, 0], [1, 1]]), source(2, 'sacn')],
    outputs: [output(1), output(2, 'sacn')],
    routes: [route(2, 1, 1, [[1, 1]]), route(1, 1, 0), route(3, 2, 1, [[2, 0], [2, 1]])],
  });

function input(g: RoutingGraph, over: Partial<Omit<LayoutInput, 'items'>> = {}): LayoutInput {
  return {
    items: visibleItems(g, true),
    view: g.view,
    dragging: {},
    expandedSources: new Set(),
    expandedRoutes: new Set(),
    expandedOutputs: new Set(),
    ...over,
  };
}

const at = (nodes: ReturnType<typeof placeNodes>) => Object.fromEntries(nodes.map((n) => [n.key, [n.x, n.y]]));

describe('placement', () => {
  it('stacks each column with 18 between nodes, routes by id', () => {
    expect(at(placeNodes(input(show())))).toEqual({
      s1: [0, 0], s2: [0, 46],
      m1: [360, 0], m2: [360, 46], m3: [360, 92],
      o1: [760, 0], o2: [760, 46],
    });
  });

  it('pushes the nodes below an expanded node down by its height', () => {
    const nodes = at(placeNodes(input(show(), { expandedSources: new Set([1]), expandedRoutes: new Set([1]), expandedOutputs: new Set([1]) })));
    // source 1: 28 + 2 slots × 24; route 1: 28 + (18 + 36) + (18 + 20 + 16); output 1: 28 + 2 universes × 24 + 22
    expect(nodes.s2).toEqual([0, 76 + 18]);
    expect(nodes.m2).toEqual([360, 136 + 18]);
    expect(nodes.o2).toEqual([760, 98 + 18]);
  });

  it.each([
    { expanded: false, inputs: 3, targets: 2, height: 28 },
    { expanded: true, inputs: 1, targets: 1, height: 28 + 54 + 54 },
    { expanded: true, inputs: 2, targets: 3, height: 28 + 90 + 94 },
  ])('route of $inputs inputs and $targets targets, expanded $expanded, is $height high', ({ expanded, inputs, targets, height }) => {
    expect(routeHeight(expanded, inputs, targets)).toBe(height);
  });

  it('draws a stored position as stored and advances the column by a header only', () => {
    const g = { ...show(), view: { s1: [40, 300] } as NodePositions };
    const nodes = at(placeNodes(input(g)));
    expect(nodes.s1).toEqual([40, 300]);
    expect(nodes.s2).toEqual([0, 46]);
  });

  it('moves a stored node that conflicts with one settled before it below that node, leaving view as it was', () => {
    const g = { ...show(), view: { m3: [380, 10] } as NodePositions };
    const nodes = placeNodes(input(g));
    // m1 settles at y 0 (28 high), so m3 goes to 0 + 28 + 18
    expect(at(nodes).m3).toEqual([380, 46]);
    expect(g.view).toEqual({ m3: [380, 10] });
  });

  it('neither moves nor avoids a node being dragged', () => {
    const nodes = at(placeNodes(input(show(), { dragging: { m3: [360, 5] } })));
    expect(nodes.m3).toEqual([360, 5]);
    expect(nodes.m1).toEqual([360, 0]);
  });

  it('stacks nodes stored at one spot below each other without overlap or warning', () => {
    const g = graph({ sources: [], outputs: [], routes: Array.from({ length: 5 }, (_, i) => route(i + 1, 1, i)) });
    const warn = vi.fn();
    const view: NodePositions = Object.fromEntries(g.routes.map((r) => ['m' + r.id, [360, 0]]));
    const nodes = placeNodes(input({ ...g, view }, { expandedRoutes: new Set([2]) }), warn);
    expect(nodes.map((n) => n.y)).toEqual([0, 46, 46 + 136 + 18, 46 + 136 + 18 + 46, 46 + 136 + 18 + 92]);
    expect(warn).not.toHaveBeenCalled();
  });
});

describe('a large show piled up by stored positions', () => {
  it.each([
    { name: 'routes stored in a narrow band, some expanded', routes: 300, spread: 400 },
    { name: 'routes stored at a few spots', routes: 120, spread: 3 },
  ])('$name: no two nodes overlap and nothing is given up on', ({ routes, spread }) => {
    // a fixed pseudo-random pile: positions that collide in chains, out of id order
    let seed = 7;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const g = graph({ sources: [], outputs: [], routes: Array.from({ length: routes }, (_, i) => route(i + 1, 1, i)) });
    const view: NodePositions = Object.fromEntries(g.routes.map((r) => ['m' + r.id, [300 + Math.floor(next() * 120), Math.floor(next() * spread)]]));
    const expandedRoutes = new Set(g.routes.filter((r) => r.id % 7 === 0).map((r) => r.id));
    const warn = vi.fn();
    const nodes = placeNodes(input({ ...g, view }, { expandedRoutes }), warn);
    const overlapping: string[] = [];
    for (const a of nodes) {
      for (const b of nodes) {
        if (a.key < b.key && a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height) overlapping.push(`${a.key}/${b.key}`);
      }
    }
    expect(overlapping).toEqual([]);
    expect(warn).not.toHaveBeenCalled();
  });
});

describe('visible items', () => {
  const mixed = () =>
    graph({
      sources: [source(1, 'manet3'), source(2, 'sacn')],
      outputs: [output(1), output(2)],
      routes: [route(1, 1, 4, [[1, 0], [2, 0]]), route(2, 1, 2, [[2, 1]], [{ output: 2, out_universe: 9, enabled: true }]), route(3, 2, 7, [[1, 0]])],
    });

  it.each([
    { manet: true, sources: [1, 2], routes: [1, 2, 3], o1: [2, 4], o2: [7, 9] },
    { manet: false, sources: [2], routes: [2], o1: [2], o2: [9] },
  ])('with the MA-Net3 feature $manet', ({ manet, sources, routes, o1, o2 }) => {
    const v = visibleItems(mixed(), manet);
    expect(v.sources.map((s) => s.id)).toEqual(sources);
    expect(v.routes.map((r) => r.id)).toEqual(routes);
    expect(v.outputUniverses.get(1)).toEqual(o1);
    expect(v.outputUniverses.get(2)).toEqual(o2);
  });
});
