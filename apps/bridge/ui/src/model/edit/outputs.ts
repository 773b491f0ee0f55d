import type { Output, OutputKindTag, RoutingGraph } from '../graph';
import { newOutput, nextId, nodeKey } from '../graph';
import { changeOutput, dropRoutes, withoutPositions, type RemovalEdit } from './common';
import { setRouteOutputEnabled, routeTargets } from './routes';

export function addOutput(graph: RoutingGraph, kind: OutputKindTag): { graph: RoutingGraph; id: number } {
  const id = nextId(graph.outputs);
  return { graph: { ...graph, outputs: [...graph.outputs, newOutput(id, kind)] }, id };
}

export function updateOutput(graph: RoutingGraph, id: number, fields: Partial<Omit<Output, 'id'>>): RoutingGraph | null {
  return changeOutput(graph, id, (o) => ({ ...o, ...fields, id: o.id }));
}

/**
 * Removes the output and the routes whose primary target it is. Mirrors of other routes that name
 * it stay: the shell refuses that graph with its missing-output message, so the user sees why.
 */
export function removeOutput(graph: RoutingGraph, id: number): RemovalEdit | null {
  if (!graph.outputs.some((o) => o.id === id)) return null;
  const withoutOutput = withoutPositions({ ...graph, outputs: graph.outputs.filter((o) => o.id !== id) }, [nodeKey('output', id)]);
  return dropRoutes(withoutOutput, (r) => r.output === id);
}

export function toggleOutput(graph: RoutingGraph, id: number): RoutingGraph | null {
  return changeOutput(graph, id, (o) => ({ ...o, enabled: !o.enabled }));
}

/** Flips the armed flag of the first target, in route order (primary before mirrors), on that universe. */
export function toggleOutputUniverse(graph: RoutingGraph, outputId: number, universe: number): RoutingGraph | null {
  for (const route of graph.routes) {
    const targets = routeTargets(route);
    const index = targets.findIndex((t) => t.output === outputId && t.out_universe === universe);
    if (index >= 0) return setRouteOutputEnabled(graph, route.id, index, !(targets[index]?.enabled ?? true));
  }
  return null;
}
