// Route edits. A route's targets are numbered: 0 is the primary (output, out_universe,
// output_enabled), i >= 1 is mirror i-1.

import type { Failover, MergePolicy, Modifiers, Route, RouteInput, RouteTarget, RoutingGraph } from '../graph';
import { DEFAULT_MODIFIERS, newRoute, newRouteInput, nextId } from '../graph';
import { freeUniverse, lowestFreeUniverse, usedUniverses } from '../universes';
import { changeRoute, dropRoutes, inRange, moveItem, type RemovalEdit } from './common';
import { overrideAfterMove, overrideAfterRemove } from './override';

/** The route's targets, primary first. */
export function routeTargets(route: Route): RouteTarget[] {
  return [{ output: route.output, out_universe: route.out_universe, enabled: route.output_enabled }, ...route.mirrors];
}

/** New route from a source slot to a free universe of the output, preferring the slot's number. */
export function addRouteFull(graph: RoutingGraph, sourceId: number, local: number, outputId: number): RoutingGraph | null {
  const output = graph.outputs.find((o) => o.id === outputId);
  if (!output) return null;
  const universe = freeUniverse(usedUniverses(graph, outputId), output.kind, local);
  if (universe === null) return null;
  const route = newRoute(nextId(graph.routes), newRouteInput(sourceId, local), outputId, universe);
  return { ...graph, routes: [...graph.routes, route] };
}

/** New route from the source's first tap (slot 0 without taps) to the output's lowest free universe. */
export function addRoute(graph: RoutingGraph, sourceId: number, outputId: number): RoutingGraph | null {
  const source = graph.sources.find((s) => s.id === sourceId);
  const output = graph.outputs.find((o) => o.id === outputId);
  if (!source || !output) return null;
  const universe = lowestFreeUniverse(usedUniverses(graph, outputId), output.kind);
  if (universe === null) return null;
  const local = source.universe_map[0]?.local ?? 0;
  const route = newRoute(nextId(graph.routes), newRouteInput(sourceId, local), outputId, universe);
  return { ...graph, routes: [...graph.routes, route] };
}

export function removeRoute(graph: RoutingGraph, routeId: number): RemovalEdit | null {
  if (!graph.routes.some((r) => r.id === routeId)) return null;
  return dropRoutes(graph, (r) => r.id === routeId);
}

export function updateRoute(graph: RoutingGraph, routeId: number, fields: Partial<Omit<Route, 'id'>>): RoutingGraph | null {
  return changeRoute(graph, routeId, (r) => ({ ...r, ...fields, id: r.id }));
}

export function addRouteInput(graph: RoutingGraph, routeId: number, sourceId: number, local: number): RoutingGraph | null {
  return changeRoute(graph, routeId, (r) =>
    r.inputs.some((i) => i.source === sourceId && i.local_universe === local)
      ? null
      : { ...r, inputs: [...r.inputs, newRouteInput(sourceId, local)] },
  );
}

/** Removes input `index`; a route keeps at least one input. */
export function removeRouteInput(graph: RoutingGraph, routeId: number, index: number): RoutingGraph | null {
  return changeRoute(graph, routeId, (r) =>
    r.inputs.length <= 1 || !inRange(r.inputs, index)
      ? null
      : {
          ...r,
          inputs: r.inputs.filter((_, i) => i !== index),
          manual_override: overrideAfterRemove(r.manual_override, index),
        },
  );
}

export function moveRouteInput(graph: RoutingGraph, routeId: number, from: number, to: number): RoutingGraph | null {
  return changeRoute(graph, routeId, (r) => {
    const inputs = moveItem(r.inputs, from, to);
    return inputs ? { ...r, inputs, manual_override: overrideAfterMove(r.manual_override, from, to) } : null;
  });
}

/** Replaces fields of input `index`. */
export function setRouteInputFields(
  graph: RoutingGraph,
  routeId: number,
  index: number,
  fields: Partial<RouteInput>,
): RoutingGraph | null {
  return changeRoute(graph, routeId, (r) =>
    inRange(r.inputs, index) ? { ...r, inputs: r.inputs.map((input, i) => (i === index ? { ...input, ...fields } : input)) } : null,
  );
}

export function setPolicy(graph: RoutingGraph, routeId: number, policy: MergePolicy): RoutingGraph | null {
  return updateRoute(graph, routeId, { policy });
}

export function setFailover(graph: RoutingGraph, routeId: number, fields: Partial<Failover>): RoutingGraph | null {
  return changeRoute(graph, routeId, (r) => ({ ...r, failover: { ...r.failover, ...fields } }));
}

export function setModifiers(graph: RoutingGraph, routeId: number, fields: Partial<Modifiers>): RoutingGraph | null {
  return changeRoute(graph, routeId, (r) => ({ ...r, modifiers: { ...(r.modifiers ?? DEFAULT_MODIFIERS), ...fields } }));
}

/** Pins input `index` as the live one under "single", or returns to automatic failover with null. */
export function flipRoute(graph: RoutingGraph, routeId: number, index: number | null): RoutingGraph | null {
  return updateRoute(graph, routeId, { manual_override: index });
}

/** Adds an armed mirror on the output's lowest free universe (the route's own output included). */
export function addRouteOutput(graph: RoutingGraph, routeId: number, outputId: number): RoutingGraph | null {
  const output = graph.outputs.find((o) => o.id === outputId);
  if (!output) return null;
  const universe = lowestFreeUniverse(usedUniverses(graph, outputId), output.kind);
  if (universe === null) return null;
  return changeRoute(graph, routeId, (r) => ({
    ...r,
    mirrors: [...r.mirrors, { output: outputId, out_universe: universe, enabled: true }],
  }));
}

/**
 * Removes a target. Removing the primary promotes the first mirror (the primary's armed flag stays);
 * a route without mirrors keeps its primary.
 */
export function removeRouteOutput(graph: RoutingGraph, routeId: number, target: number): RoutingGraph | null {
  return changeRoute(graph, routeId, (r) => {
    if (target === 0) {
      const [first, ...rest] = r.mirrors;
      return first ? { ...r, output: first.output, out_universe: first.out_universe, mirrors: rest } : null;
    }
    return inRange(r.mirrors, target - 1) ? { ...r, mirrors: r.mirrors.filter((_, i) => i !== target - 1) } : null;
  });
}

/** Sets a target's universe unless another target of any route already sends it on that output. */
export function setRouteOutputUniverse(graph: RoutingGraph, routeId: number, target: number, universe: number): RoutingGraph | null {
  const route = graph.routes.find((r) => r.id === routeId);
  const own = route ? routeTargets(route)[target] : undefined;
  if (!route || !own || target < 0) return null;
  const taken = graph.routes.some((r) =>
    routeTargets(r).some(
      (t, i) => !(r === route && i === target) && t.output === own.output && t.out_universe === universe,
    ),
  );
  if (taken) return null;
  return changeRoute(graph, routeId, (r) =>
    target === 0
      ? { ...r, out_universe: universe }
      : { ...r, mirrors: r.mirrors.map((m, i) => (i === target - 1 ? { ...m, out_universe: universe } : m)) },
  );
}

export function setRouteOutputEnabled(graph: RoutingGraph, routeId: number, target: number, on: boolean): RoutingGraph | null {
  return changeRoute(graph, routeId, (r) => {
    if (target === 0) return { ...r, output_enabled: on };
    if (!inRange(r.mirrors, target - 1)) return null;
    return { ...r, mirrors: r.mirrors.map((m, i) => (i === target - 1 ? { ...m, enabled: on } : m)) };
  });
}

export function setBlackout(graph: RoutingGraph, on: boolean): RoutingGraph {
  return { ...graph, master: { ...graph.master, blackout: on } };
}

export function setGrandMaster(graph: RoutingGraph, level: number): RoutingGraph {
  return { ...graph, master: { ...graph.master, level } };
}

