// Choosing output universes: a route's new primary target prefers the universe of its source slot,
// a new mirror takes the lowest free one. "Used" counts every target of every route, armed or not.

import type { OutputKindTag, RoutingGraph } from './graph';
import { UNIVERSE_RANGE, clamp } from './graph';

/** Universes that any route sends on the output, as primary target or mirror. */
export function usedUniverses(graph: RoutingGraph, outputId: number): Set<number> {
  const used = new Set<number>();
  for (const route of graph.routes) {
    if (route.output === outputId) used.add(route.out_universe);
    for (const mirror of route.mirrors) if (mirror.output === outputId) used.add(mirror.out_universe);
  }
  return used;
}

function nextFree(used: ReadonlySet<number>, start: number, max: number): number | null {
  for (let u = start; u <= max; u++) if (!used.has(u)) return u;
  return null;
}

/** First free universe from `preferred` (clamped into the kind's range) upward, else from the bottom. */
export function freeUniverse(used: ReadonlySet<number>, kind: OutputKindTag, preferred: number): number | null {
  const [min, max] = UNIVERSE_RANGE[kind];
  return nextFree(used, clamp(preferred, min, max), max) ?? nextFree(used, min, max);
}

/** Lowest free universe of the kind's range. */
export function lowestFreeUniverse(used: ReadonlySet<number>, kind: OutputKindTag): number | null {
  const [min, max] = UNIVERSE_RANGE[kind];
  return nextFree(used, min, max);
}

/** Ascending and without duplicates, the form of an sACN source's joined universes. */
export function sortedUnique(values: Iterable<number>): number[] {
  return [...new Set(values)].sort((a, b) => a - b);
}
