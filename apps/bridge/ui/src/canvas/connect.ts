// What a connection dragged on the canvas means. Handles: source "u<slot>", route "in<index>" and
// "out", output "u<universe>" and "new".

import type { RoutingGraph } from '../model/graph';

export interface DroppedConnection {
  source: string;
  sourceHandle?: string | null;
  target: string;
  targetHandle?: string | null;
}

export type ConnectAction =
  | { action: 'addRouteOutput'; routeId: number; outputId: number }
  | { action: 'addRouteInput'; routeId: number; sourceId: number; local: number }
  | { action: 'addRouteFull'; sourceId: number; local: number; outputId: number };

interface End {
  kind: 's' | 'm' | 'o';
  id: number;
  handle: string;
}

function parseEnd(node: string, handle: string | null | undefined): End | null {
  const m = /^([smo])(\d+)$/.exec(node);
  if (!m || !handle) return null;
  return { kind: m[1] as End['kind'], id: Number(m[2]), handle };
}

function handleNumber(handle: string, prefix: string): number | null {
  const m = new RegExp(`^${prefix}(\\d+)$`).exec(handle);
  return m ? Number(m[1]) : null;
}

/** The store action a dropped connection stands for, or null when it means nothing. */
export function interpretConnection(graph: RoutingGraph, c: DroppedConnection): ConnectAction | null {
  const a = parseEnd(c.source, c.sourceHandle);
  const b = parseEnd(c.target, c.targetHandle);
  if (!a || !b) return null;
  // the toolkit may report a drag that began on a target handle either way round
  for (const [from, to] of [[a, b], [b, a]] as const) {
    if (from.kind === 'm' && from.handle === 'out' && to.kind === 'o') {
      return { action: 'addRouteOutput', routeId: from.id, outputId: to.id };
    }
    if (from.kind !== 's') continue;
    const local = handleNumber(from.handle, 'u');
    if (local === null) continue;
    if (to.kind === 'm') {
      if (handleNumber(to.handle, 'in') === null) return null;
      return { action: 'addRouteInput', routeId: to.id, sourceId: from.id, local };
    }
    if (to.kind === 'o') {
      if (to.handle === 'new') return { action: 'addRouteFull', sourceId: from.id, local, outputId: to.id };
      const universe = handleNumber(to.handle, 'u');
      if (universe === null) return null;
      const owner = graph.routes.find((r) => r.output === to.id && r.out_universe === universe);
      return owner
        ? { action: 'addRouteInput', routeId: owner.id, sourceId: from.id, local }
        : { action: 'addRouteFull', sourceId: from.id, local, outputId: to.id };
    }
  }
  return null;
}
