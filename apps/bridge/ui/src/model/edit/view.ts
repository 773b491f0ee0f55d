import type { RoutingGraph } from '../graph';
import { sortedView } from '../normalize';

export interface NodePosition {
  id: string;
  x: number;
  y: number;
}

/** Stores canvas positions in `view`; null when every position is already stored as given. */
export function setNodePositions(graph: RoutingGraph, positions: readonly NodePosition[]): RoutingGraph | null {
  const view = { ...(graph.view ?? {}) };
  let changed = false;
  for (const { id, x, y } of positions) {
    const old = view[id];
    if (!old || old[0] !== x || old[1] !== y) changed = true;
    view[id] = [x, y];
  }
  return changed ? { ...graph, view: sortedView(view) } : null;
}
