// Small graphs for tests, built from the same constructors the store uses.

import type { Output, Route, RouteTarget, RoutingGraph, Source, SourceKindTag } from '../model/graph';
import { emptyGraph, newOutput, newRoute, newRouteInput, newSource, newTap } from '../model/graph';

export function graph(parts: Partial<Pick<RoutingGraph, 'sources' | 'outputs' | 'routes' | 'view'>> = {}): RoutingGraph {
  return { ...emptyGraph(), ...parts };
}

export function output(id: number, kind: 'art_net' | 'sacn' = 'art_net'): Output {
  return newOutput(id, kind);
}

/** A source of the kind with taps given as [wire, local] pairs (default: the kind's new-source taps). */
export function source(id: number, kind: SourceKindTag, taps?: [number, number][]): Source {
  const s = newSource(id, kind);
  if (!taps) return s;
  const universe_map = taps.map(([wire, local]) => newTap(wire, local));
  return {
    ...s,
    kind: s.kind.kind === 'sacn' ? { ...s.kind, universes: [...new Set(taps.map(([w]) => w))].sort((a, b) => a - b) } : s.kind,
    universe_map,
  };
}

/** A route on (output, universe) whose inputs are [source, slot] pairs. */
export function route(id: number, out: number, universe: number, inputs: [number, number][] = [[1, 0]], mirrors: RouteTarget[] = []): Route {
  const [first, ...rest] = inputs.map(([s, l]) => newRouteInput(s, l));
  return { ...newRoute(id, first ?? newRouteInput(1, 0), out, universe), inputs: first ? [first, ...rest] : [], mirrors };
}

export function mirror(out: number, universe: number, enabled = true): RouteTarget {
  return { output: out, out_universe: universe, enabled };
}

/** One route whose primary and mirrors take every universe in [from, to] of `out`. */
export function fill(out: number, from: number, to: number, id = 1000): Route[] {
  const mirrors = Array.from({ length: to - from }, (_, i) => mirror(out, from + 1 + i));
  return [route(id, out, from, [[1, 0]], mirrors)];
}

/** An Art-Net desk on two slots and an sACN desk, two outputs and three routes between them. */
export function threeRouteShow(): RoutingGraph {
  return graph({
    sources: [source(1, 'art_net', [[0, 0], [1, 1]]), source(2, 'sacn')],
    outputs: [output(1), output(2, 'sacn')],
    routes: [route(1, 1, 0), route(2, 1, 1, [[1, 1]]), route(3, 2, 1, [[2, 0]])],
  });
}
