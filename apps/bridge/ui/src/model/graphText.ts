import type { RoutingGraph } from './graph';
import { sortedView } from './normalize';

/**
 * The compact JSON text of a graph as the engine writes it: keys in the order held, no whitespace,
 * `view` left out when empty and its keys in byte order. The store compares graphs by this text.
 */
export function graphText(graph: RoutingGraph): string {
  const { view, ...rest } = graph;
  const sorted = sortedView(view);
  return JSON.stringify(sorted ? { ...rest, view: sorted } : rest);
}
