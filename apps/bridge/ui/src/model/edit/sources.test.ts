import { describe, expect, it } from 'vitest';
import { graph, output, route, source } from '../../testing/graphs';
import type { RoutingGraph, Source } from '../graph';
import {
  addSource,
  addSourceUniverse,
  moveSourceUniverse,
  removeSource,
  removeSourceUniverse,
  setSourceUniverseWire,
  toggleSourceUniverse,
} from './sources';
import { removeOutput } from './outputs';
import { removeRoute } from './routes';

const slots = (from: number, to: number): [number, number][] =>
  Array.from({ length: to - from + 1 }, (_, i) => [from + i, from + i]);

const src = (g: RoutingGraph | null, id = 1): Source | undefined => g?.sources.find((s) => s.id === id);
const taps = (g: RoutingGraph | null) => src(g)?.universe_map.map((t) => [t.wire, t.local]);
const joined = (g: RoutingGraph | null) => {
  const kind = src(g)?.kind;
  return kind?.kind === 'sacn' ? kind.universes : undefined;
};

describe('addSource', () => {
  it('gives the next id and the defaults of its kind', () => {
    const { graph: g, id } = addSource(graph({ sources: [source(4, 'art_net')] }), 'sacn');
    expect(id).toBe(5);
    expect(src(g, 5)).toEqual({
      id: 5,
      label: 'sACN in',
      kind: { kind: 'sacn', port: 5568, universes: [1, 2, 3, 4] },
      iface: '',
      enabled: true,
      universe_map: [
        { wire: 1, local: 0, enabled: true },
        { wire: 2, local: 1, enabled: true },
        { wire: 3, local: 2, enabled: true },
        { wire: 4, local: 3, enabled: true },
      ],
    });
  });
});

describe('addSourceUniverse', () => {
  it.each([
    { name: 'MA-Net3: first free slot', s: source(1, 'manet3', [[0, 0], [1, 1]]), wire: undefined, want: [2, 2] },
    { name: 'MA-Net3: slots 0-30 used gives 31', s: source(1, 'manet3', slots(0, 30)), wire: undefined, want: [31, 31] },
    { name: 'MA-Net3: requested slot, clamped to 31', s: source(1, 'manet3', [[0, 0]]), wire: 99, want: [31, 31] },
    { name: 'MA-Net3: requested slot taken', s: source(1, 'manet3', [[4, 4]]), wire: 4, want: null },
    { name: 'MA-Net3: all 32 slots used', s: source(1, 'manet3', slots(0, 31)), wire: undefined, want: null },
    { name: 'Art-Net: lowest free slot, first free wire', s: source(1, 'art_net', [[0, 1], [1, 5]]), wire: undefined, want: [2, 0] },
    { name: 'Art-Net: requested wire', s: source(1, 'art_net', [[0, 0]]), wire: 300, want: [300, 1] },
    { name: 'Art-Net: requested wire taken', s: source(1, 'art_net', [[7, 0]]), wire: 7, want: null },
    { name: 'sACN: wire search starts at 1', s: source(1, 'sacn', [[2, 0]]), wire: undefined, want: [1, 1] },
    { name: 'sACN: requested wire 0 clamps to 1', s: source(1, 'sacn', [[5, 0]]), wire: 0, want: [1, 1] },
    { name: 'any kind: 32 taps', s: source(1, 'sacn', slots(1, 32).map(([w], i) => [w, i] as [number, number])), wire: 90, want: null },
  ])('$name', ({ s, wire, want }) => {
    const g = addSourceUniverse(graph({ sources: [s] }), 1, wire);
    if (want === null) expect(g).toBeNull();
    else expect(taps(g)?.at(-1)).toEqual(want);
  });

  it('adds the wire to an sACN source joined universes, ascending', () => {
    const g = addSourceUniverse(graph({ sources: [source(1, 'sacn', [[9, 0], [3, 1]])] }), 1, 5);
    expect(joined(g)).toEqual([3, 5, 9]);
  });
});

describe('setSourceUniverseWire', () => {
  const manet = () =>
    graph({
      sources: [source(1, 'manet3', [[3, 3], [4, 4]]), source(2, 'manet3', [[3, 3]])],
      outputs: [output(1)],
      routes: [route(1, 1, 0, [[1, 3], [2, 3]]), route(2, 1, 1, [[1, 4]]), route(3, 1, 2, [[1, 3]])],
    });

  it('moves an MA-Net3 tap to the new slot and re-points the inputs that read the old one', () => {
    const g = setSourceUniverseWire(manet(), 1, 3, 7);
    expect(taps(g)).toEqual([[7, 7], [4, 4]]);
    expect(g?.routes.map((r) => r.inputs.map((i) => [i.source, i.local_universe]))).toEqual([
      [[1, 7], [2, 3]],
      [[1, 4]],
      [[1, 7]],
    ]);
  });

  it.each([
    { name: 'MA-Net3 onto a slot already mapped', g: manet, local: 3, wire: 4 },
    { name: 'MA-Net3 onto its own slot', g: manet, local: 3, wire: 3 },
    { name: 'MA-Net3 clamped onto a mapped slot', g: () => graph({ sources: [source(1, 'manet3', [[0, 0], [31, 31]])] }), local: 0, wire: 40 },
    { name: 'sACN onto a wire another tap has', g: () => graph({ sources: [source(1, 'sacn', [[1, 0], [2, 1]])] }), local: 0, wire: 2 },
    { name: 'a slot without tap', g: manet, local: 9, wire: 10 },
  ])('does nothing: $name', ({ g, local, wire }) => {
    expect(setSourceUniverseWire(g(), 1, local, wire)).toBeNull();
  });

  it.each([
    { name: 'the old wire leaves when no other tap has it', taps: [[1, 0], [2, 1]] as [number, number][], want: [2, 9] },
    { name: 'the old wire stays while another tap has it', taps: [[1, 0], [1, 1]] as [number, number][], want: [1, 9] },
  ])('sACN joined universes: $name', ({ taps: t, want }) => {
    const g = setSourceUniverseWire(graph({ sources: [source(1, 'sacn', t)] }), 1, 0, 9);
    expect(taps(g)?.[0]).toEqual([9, 0]);
    expect(joined(g)).toEqual(want);
  });

  it('changes only the wire of an Art-Net tap and keeps its mute state', () => {
    const s = source(1, 'art_net', [[0, 0]]);
    s.universe_map[0]!.enabled = false;
    const g = setSourceUniverseWire(graph({ sources: [s] }), 1, 0, 40000);
    expect(src(g)?.universe_map).toEqual([{ wire: 32767, local: 0, enabled: false }]);
  });
});

describe('removeSourceUniverse', () => {
  it('keeps an sACN universe that a remaining tap still receives', () => {
    const edit = removeSourceUniverse(graph({ sources: [source(1, 'sacn', [[1, 0], [1, 1], [2, 2]])] }), 1, 0);
    expect(joined(edit?.graph ?? null)).toEqual([1, 2]);
    const again = removeSourceUniverse(edit!.graph, 1, 1);
    expect(joined(again?.graph ?? null)).toEqual([2]);
  });

  it('removes the first input on that slot from every route, and routes left empty', () => {
    const g = graph({
      sources: [source(1, 'art_net', [[0, 0], [1, 1]]), source(2, 'art_net')],
      outputs: [output(1)],
      routes: [
        route(1, 1, 0, [[1, 0]]),
        route(2, 1, 1, [[2, 0], [1, 0], [1, 1], [1, 0]]),
        route(3, 1, 2, [[1, 1]]),
      ],
    });
    g.routes[1]!.manual_override = 2;
    const edit = removeSourceUniverse(g, 1, 0);
    expect(edit?.removedRoutes).toEqual([1]);
    const r2 = edit?.graph.routes.find((r) => r.id === 2);
    expect(r2?.inputs.map((i) => [i.source, i.local_universe])).toEqual([[2, 0], [1, 1], [1, 0]]);
    expect(r2?.manual_override).toBe(1); // still the (1, 1) input
    expect(edit?.graph.routes.map((r) => r.id)).toEqual([2, 3]);
  });

  it('does nothing for a slot without tap', () => {
    expect(removeSourceUniverse(graph({ sources: [source(1, 'art_net')] }), 1, 5)).toBeNull();
  });
});

describe('removeSource', () => {
  // inputs as [source, slot]; pinned: the route's manual_override before and after
  it.each([
    { name: 'a route fed only by the source goes', inputs: [[1, 0]], pinned: null, want: null },
    { name: 'a route fed by two inputs of the source goes', inputs: [[1, 0], [1, 1]], pinned: 1, want: null },
    { name: 'a backed-up route keeps its main desk', inputs: [[2, 0], [1, 0]], pinned: null, want: { inputs: [[2, 0]], pinned: null } },
    { name: 'the main desk removed leaves the backup', inputs: [[1, 0], [2, 3]], pinned: null, want: { inputs: [[2, 3]], pinned: null } },
    { name: 'a pin on a remaining input follows it', inputs: [[1, 0], [2, 0], [1, 4], [2, 1]], pinned: 3, want: { inputs: [[2, 0], [2, 1]], pinned: 1 } },
    { name: 'a pin on a removed input returns to auto', inputs: [[2, 0], [1, 0]], pinned: 1, want: { inputs: [[2, 0]], pinned: null } },
    { name: 'a route without input from it is untouched', inputs: [[2, 5]], pinned: 0, want: { inputs: [[2, 5]], pinned: 0 } },
  ] as { name: string; inputs: [number, number][]; pinned: number | null; want: { inputs: [number, number][]; pinned: number | null } | null }[])(
    '$name',
    ({ inputs, pinned, want }) => {
      const r = route(7, 1, 0, inputs);
      r.manual_override = pinned;
      const g = graph({ sources: [source(1, 'art_net'), source(2, 'art_net')], outputs: [output(1)], routes: [r, route(8, 1, 1, [[2, 0]])] });
      const edit = removeSource(g, 1);
      expect(edit?.graph.sources.map((s) => s.id)).toEqual([2]);
      const left = edit?.graph.routes.find((x) => x.id === 7);
      expect(edit?.removedRoutes).toEqual(want ? [] : [7]);
      expect(left ? { inputs: left.inputs.map((i) => [i.source, i.local_universe]), pinned: left.manual_override } : null).toEqual(want);
      expect(edit?.graph.routes.some((x) => x.id === 8)).toBe(true);
    },
  );
});

describe('removed items take their stored positions with them', () => {
  const g = () =>
    graph({
      sources: [source(1, 'art_net'), source(2, 'art_net')],
      outputs: [output(1), output(2)],
      routes: [route(1, 1, 0, [[1, 0]]), route(2, 2, 0, [[2, 0]])],
      view: { m1: [360, 0], m2: [360, 90], o1: [760, 0], o2: [760, 90], s1: [0, 0], s2: [0, 90] },
    });
  it.each([
    { name: 'removeSource', edit: (x: RoutingGraph) => removeSource(x, 1)?.graph, keys: ['m2', 'o1', 'o2', 's2'] },
    { name: 'removeOutput', edit: (x: RoutingGraph) => removeOutput(x, 2)?.graph, keys: ['m1', 'o1', 's1', 's2'] },
    { name: 'removeRoute', edit: (x: RoutingGraph) => removeRoute(x, 2)?.graph, keys: ['m1', 'o1', 'o2', 's1', 's2'] },
    { name: 'removeSourceUniverse', edit: (x: RoutingGraph) => removeSourceUniverse(x, 1, 0)?.graph, keys: ['m2', 'o1', 'o2', 's1', 's2'] },
  ])('$name', ({ edit, keys }) => {
    expect(Object.keys(edit(g())?.view ?? {})).toEqual(keys);
  });

  it('the last position gone leaves no view at all', () => {
    const one = graph({ sources: [source(1, 'art_net')], view: { s1: [5, 5] } });
    expect('view' in (removeSource(one, 1)?.graph ?? {})).toBe(false);
  });
});

describe('tap order and mute', () => {
  const g = () => graph({ sources: [source(1, 'art_net', [[10, 0], [11, 1], [12, 2]])] });

  it.each([
    { from: 0, to: 2, want: [11, 12, 10] },
    { from: 2, to: 0, want: [12, 10, 11] },
    { from: 1, to: 1, want: null },
    { from: 0, to: 3, want: null },
    { from: -1, to: 0, want: null },
  ])('moveSourceUniverse $from -> $to', ({ from, to, want }) => {
    const moved = moveSourceUniverse(g(), 1, from, to);
    expect(moved ? taps(moved)?.map(([w]) => w) : null).toEqual(want);
  });

  it('toggleSourceUniverse flips the tap with that slot, an absent flag counting as on', () => {
    const base = g();
    delete (base.sources[0]!.universe_map[1] as { enabled?: boolean }).enabled;
    const once = toggleSourceUniverse(base, 1, 1);
    expect(src(once)?.universe_map.map((t) => t.enabled)).toEqual([true, false, true]);
    expect(src(toggleSourceUniverse(once!, 1, 1))?.universe_map[1]?.enabled).toBe(true);
  });
});
