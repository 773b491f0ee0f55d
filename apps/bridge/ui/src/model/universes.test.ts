import { describe, expect, it } from 'vitest';
import { fill, graph, mirror, output, route } from '../testing/graphs';
import { addRouteFull, addRouteOutput } from './edit';
import type { Route } from './graph';

const lastRoute = (g: { routes: Route[] } | null) => g?.routes[g.routes.length - 1];

interface Row {
  name: string;
  kind: 'art_net' | 'sacn';
  taken: number[];
  local: number;
  want: number;
  /** every universe from the slot to the top of the range is taken as well */
  top?: boolean;
  mirrored?: number[];
}

describe('a new route picks a free universe of its output', () => {
  it.each<Row>([
    { name: 'the slot number when free', kind: 'art_net', taken: [], local: 5, want: 5 },
    { name: 'the next free above the slot', kind: 'art_net', taken: [5, 6], local: 5, want: 7 },
    { name: 'the lowest free from 0 when everything above is taken', kind: 'art_net', taken: [1, 5, 6, 7], local: 5, want: 0, top: true },
    { name: 'sACN never universe 0: the slot is clamped to 1', kind: 'sacn', taken: [], local: 0, want: 1 },
    { name: 'sACN search restarts at 1', kind: 'sacn', taken: [1, 2, 5], local: 5, want: 3, top: true },
    { name: 'mirror universes count as used', kind: 'art_net', taken: [], mirrored: [3], local: 3, want: 4 },
  ])('$name', ({ kind, taken, local, want, top, mirrored }) => {
    const max = kind === 'sacn' ? 63999 : 32767;
    const routes = taken.map((u, i) => route(500 + i, 1, u));
    if (top) routes.push(...fill(1, local, max));
    if (mirrored) routes.push(route(900, 2, 0, [[1, 0]], mirrored.map((u) => mirror(1, u))));
    const g = graph({ outputs: [output(1, kind), output(2)], routes });
    expect(lastRoute(addRouteFull(g, 1, local, 1))?.out_universe).toBe(want);
  });

  it('does nothing when the output has no free universe', () => {
    const g = graph({ outputs: [output(1)], routes: fill(1, 0, 32767) });
    expect(addRouteFull(g, 1, 3, 1)).toBeNull();
  });

  it('clamps a slot above the range before searching', () => {
    // a preferred value outside 1..63999 must not produce a universe the output cannot send
    const g = graph({ outputs: [output(1, 'sacn')] });
    expect(lastRoute(addRouteFull(g, 1, 70000, 1))?.out_universe).toBe(63999);
  });
});

describe('a new mirror takes the lowest free universe', () => {
  it.each([
    { name: 'Art-Net from 0', kind: 'art_net', routes: [route(1, 2, 0)], want: 0 },
    { name: 'sACN from 1', kind: 'sacn', routes: [route(1, 2, 0)], want: 1 },
    { name: 'past the route\'s own targets on the same output', kind: 'art_net', routes: [route(1, 1, 0, [[1, 0]], [mirror(1, 1)])], want: 2 },
    { name: 'filling a gap', kind: 'art_net', routes: [route(1, 2, 0), route(2, 1, 0), route(3, 1, 2)], want: 1 },
  ] as const)('$name', ({ kind, routes, want }) => {
    const g = graph({ outputs: [output(1, kind), output(2)], routes: [...routes] });
    expect(addRouteOutput(g, 1, 1)?.routes[0]?.mirrors.at(-1)).toEqual({ output: 1, out_universe: want, enabled: true });
  });

  it('does nothing when the output is full', () => {
    const g = graph({ outputs: [output(1, 'sacn'), output(2)], routes: [route(1, 2, 0), ...fill(1, 1, 63999)] });
    expect(addRouteOutput(g, 1, 1)).toBeNull();
  });
});
