import type { Output, OutputKindTag, RoutingGraph } from '../graph';
import { UNIVERSE_RANGE, newOutput, nextId, nodeKey } from '../graph';
import { outputTraits } from '../protocols';
import { changeOutput, dropRoutes, withoutPositions, type RemovalEdit } from './common';
import { setRouteOutputEnabled, setRouteOutputUniverse, routeTargets } from './routes';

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

/**
 * Names the universe an output synchronizes on, or none (null). A protocol without synchronization
 * packets (Art-Net), and a number outside the protocol's universes, leave the graph as it is.
 */
export function setSyncUniverse(graph: RoutingGraph, id: number, universe: number | null): RoutingGraph | null {
  return changeOutput(graph, id, (o) => {
    if (!outputTraits(o.kind).sync || (o.sync_universe ?? null) === universe) return null;
    const [min, max] = UNIVERSE_RANGE[o.kind];
    if (universe !== null && !(Number.isInteger(universe) && universe >= min && universe <= max)) return null;
    const { sync_universe: _old, ...rest } = o;
    return universe === null ? rest : { ...rest, sync_universe: universe };
  });
}

/** Every (route, target index) pair that sends on the output, primary targets and mirrors alike. */
function targetsOn(graph: RoutingGraph, outputId: number): { route: number; target: number; universe: number }[] {
  const out: { route: number; target: number; universe: number }[] = [];
  for (const r of graph.routes) {
    routeTargets(r).forEach((t, i) => t.output === outputId && out.push({ route: r.id, target: i, universe: t.out_universe }));
  }
  return out;
}

/**
 * Points an output that can pick nodes (Art-Net) at a node seen on the network: unicast to its address. The universe moves
 * too only when there is no doubt which: the node outputs exactly one port-address and the output
 * carries exactly one route target. With several either way, which universe goes where is the
 * technician's call, so routes stay as they are.
 */
export function targetNode(graph: RoutingGraph, outputId: number, address: string, nodeOutputs: readonly number[]): RoutingGraph | null {
  const output = graph.outputs.find((o) => o.id === outputId);
  if (!output || !outputTraits(output.kind).nodePicker) return null;
  const same = typeof output.target === 'object' && output.target.unicast === address;
  let next = same ? graph : (updateOutput(graph, outputId, { target: { unicast: address } }) as RoutingGraph);
  const targets = targetsOn(next, outputId);
  const [min, max] = UNIVERSE_RANGE[output.kind];
  const universe = nodeOutputs.length === 1 ? (nodeOutputs[0] as number) : null;
  if (universe !== null && universe >= min && universe <= max && targets.length === 1) {
    const only = targets[0] as { route: number; target: number; universe: number };
    if (only.universe !== universe) next = setRouteOutputUniverse(next, only.route, only.target, universe) ?? next;
  }
  return next === graph ? null : next;
}
