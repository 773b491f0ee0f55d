// The canvas's edges: one per route input (source slot to route) and one per route target (route to
// output universe), with the look that tells a technician what is selected, muted and live.

import type { RouteLevel } from '../backend/events';
import type { ActiveInput } from '../store/live';
import { routeTargets } from '../model/edit';
import { nodeKey, type Route } from '../model/graph';

export const ACCENT = '#ff6a2e';

export interface EdgeLook {
  stroke: string;
  width: number;
  opacity: number;
  /** Draws the moving dash over the line. */
  flowing: boolean;
}

export interface CanvasEdge {
  id: string;
  source: string;
  sourceHandle: string;
  target: string;
  targetHandle: string;
  route: Route;
  /** Input edges carry the input's index, output edges the target's. */
  kind: 'input' | 'output';
  index: number;
}

export interface EdgeContext {
  selectedRoute: number | null;
  levels: Record<number, RouteLevel>;
  routeActive: Record<number, ActiveInput>;
}

export function inputEdgeLook(selected: boolean, enabled: boolean, live: boolean): EdgeLook {
  const active = enabled && live;
  if (selected) return { stroke: '#ffffff', width: 2.4, opacity: active ? 1 : 0.4, flowing: false };
  if (enabled) return { stroke: ACCENT, width: 1.6, opacity: active ? 1 : 0.4, flowing: active };
  return { stroke: '#4a4a4a', width: 1, opacity: 0.4, flowing: false };
}

export function outputEdgeLook(selected: boolean, live: boolean): EdgeLook {
  return {
    stroke: selected ? '#ffffff' : live ? ACCENT : '#6b6b6b',
    width: selected ? 2.4 : 1.6,
    opacity: selected || live ? 1 : 0.7,
    flowing: live && !selected,
  };
}

/**
 * Whether input `index` of the route carries signal now. A route that still sends light with no live
 * input (holding its last look) has output but no input flowing; before the engine has named a live
 * input, an enabled input of a route with level counts as live.
 */
export function inputLive(route: Route, index: number, ctx: EdgeContext): boolean {
  const input = route.inputs[index];
  if (!input?.enabled) return false;
  if ((ctx.levels[route.id]?.max_level ?? 0) <= 0) return false;
  const reported = ctx.routeActive[route.id];
  return reported === undefined || reported.active === index;
}

/** The look of an edge now: it follows selection, level reports and the live input. */
export function edgeLook(edge: Pick<CanvasEdge, 'route' | 'kind' | 'index'>, ctx: EdgeContext): EdgeLook {
  const selected = ctx.selectedRoute === edge.route.id;
  if (edge.kind === 'output') return outputEdgeLook(selected, (ctx.levels[edge.route.id]?.max_level ?? 0) > 0);
  const enabled = edge.route.inputs[edge.index]?.enabled ?? false;
  return inputEdgeLook(selected, enabled, inputLive(edge.route, edge.index, ctx));
}

/** The edges of the routes: one per input, one per target. */
export function buildEdges(routes: readonly Route[]): CanvasEdge[] {
  const edges: CanvasEdge[] = [];
  for (const route of routes) {
    const node = nodeKey('route', route.id);
    route.inputs.forEach((input, i) => {
      edges.push({
        id: `r${route.id}i${i}`,
        source: nodeKey('source', input.source),
        sourceHandle: 'u' + input.local_universe,
        target: node,
        targetHandle: 'in' + i,
        route,
        kind: 'input',
        index: i,
      });
    });
    routeTargets(route).forEach((t, i) => {
      edges.push({
        id: `r${route.id}o${i}`,
        source: node,
        sourceHandle: 'out',
        target: nodeKey('output', t.output),
        targetHandle: 'u' + t.out_universe,
        route,
        kind: 'output',
        index: i,
      });
    });
  }
  return edges;
}
