import { nodeKey, type Output, type Route, type RoutingGraph, type Source } from '../graph';

/** Result of an edit that may remove routes along with what it was asked to change. */
export interface RemovalEdit {
  graph: RoutingGraph;
  removedRoutes: number[];
}

/**
 * Replaces the first record with the id by `change(record)`; null when there is no such record or
 * `change` returns null (nothing to do).
 */
function replaceById<T extends { id: number }>(items: readonly T[], id: number, change: (item: T) => T | null): T[] | null {
  const index = items.findIndex((item) => item.id === id);
  if (index < 0) return null;
  const next = change(items[index] as T);
  if (next === null) return null;
  const copy = items.slice();
  copy[index] = next;
  return copy;
}

export function changeSource(graph: RoutingGraph, id: number, change: (s: Source) => Source | null): RoutingGraph | null {
  const sources = replaceById(graph.sources, id, change);
  return sources ? { ...graph, sources } : null;
}

export function changeOutput(graph: RoutingGraph, id: number, change: (o: Output) => Output | null): RoutingGraph | null {
  const outputs = replaceById(graph.outputs, id, change);
  return outputs ? { ...graph, outputs } : null;
}

export function changeRoute(graph: RoutingGraph, id: number, change: (r: Route) => Route | null): RoutingGraph | null {
  const routes = replaceById(graph.routes, id, change);
  return routes ? { ...graph, routes } : null;
}

/** Moves the element at `from` to `to` (take out, insert); null when equal or out of range. */
export function moveItem<T>(items: readonly T[], from: number, to: number): T[] | null {
  if (from === to || !inRange(items, from) || !inRange(items, to)) return null;
  const copy = items.slice();
  const [item] = copy.splice(from, 1);
  copy.splice(to, 0, item as T);
  return copy;
}

export function inRange(items: readonly unknown[], index: number): boolean {
  return Number.isInteger(index) && index >= 0 && index < items.length;
}

/**
 * Forgets the stored canvas positions of removed nodes: a later item given the same id must be
 * placed afresh, not where its namesake once stood.
 */
export function withoutPositions(graph: RoutingGraph, keys: readonly string[]): RoutingGraph {
  const view = graph.view;
  if (!view || !keys.some((k) => k in view)) return graph;
  const kept = { ...view };
  for (const k of keys) delete kept[k];
  const { view: _old, ...rest } = graph;
  return Object.keys(kept).length > 0 ? { ...rest, view: kept } : rest;
}

/** Removes routes matching `drop` with their stored positions, reporting their ids. */
export function dropRoutes(graph: RoutingGraph, drop: (r: Route) => boolean): RemovalEdit {
  const removedRoutes: number[] = [];
  const routes = graph.routes.filter((r) => {
    if (!drop(r)) return true;
    removedRoutes.push(r.id);
    return false;
  });
  const keys = removedRoutes.map((id) => nodeKey('route', id));
  return { graph: withoutPositions({ ...graph, routes }, keys), removedRoutes };
}
