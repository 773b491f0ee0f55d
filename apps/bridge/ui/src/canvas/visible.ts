// What the canvas and the panels show. With the MA-Net3 feature off its sources, and every route fed
// by one of them, are hidden; the graph keeps them untouched.

import type { Output, Route, RoutingGraph, Source } from '../model/graph';
import { routeTargets } from '../model/edit';
import { sortedUnique } from '../model/universes';

export interface VisibleItems {
  sources: Source[];
  routes: Route[];
  outputs: Output[];
  /** Per output id: the distinct universes visible routes send on it, ascending. */
  outputUniverses: Map<number, number[]>;
}

export function visibleItems(graph: RoutingGraph, manetEnabled: boolean): VisibleItems {
  const hidden = new Set<number>();
  if (!manetEnabled) for (const s of graph.sources) if (s.kind.kind === 'manet3') hidden.add(s.id);
  const sources = graph.sources.filter((s) => !hidden.has(s.id));
  const routes = graph.routes.filter((r) => !r.inputs.some((i) => hidden.has(i.source)));
  const sets = new Map<number, Set<number>>();
  for (const route of routes) {
    for (const t of routeTargets(route)) {
      let set = sets.get(t.output);
      if (!set) sets.set(t.output, (set = new Set()));
      set.add(t.out_universe);
    }
  }
  const outputUniverses = new Map<number, number[]>();
  for (const output of graph.outputs) outputUniverses.set(output.id, sortedUnique(sets.get(output.id) ?? []));
  return { sources, routes, outputs: graph.outputs, outputUniverses };
}

/** Distinct local slots of a source's taps. */
export function distinctSlots(source: Source): number {
  return new Set(source.universe_map.map((t) => t.local)).size;
}
