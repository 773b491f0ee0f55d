// Preview mode, when the page runs without the shell: a sample graph, synthetic frames and a level
// simulation so every view has something to show.

import type { RouteLevel } from '../backend/events';
import type { RoutingGraph, Route } from '../model/graph';
import { newRoute, newRouteInput, newTap } from '../model/graph';

export const PREVIEW_INTERFACE = { name: 'en0', ipv4: '192.168.1.10', up: true, loopback: false };

export function sampleGraph(): RoutingGraph {
  const slots = Array.from({ length: 32 }, (_, u) => u);
  const routes: Route[] = slots.map((u) => newRoute(u + 1, newRouteInput(1, u), 1, u));
  const first = routes[0] as Route;
  routes[0] = { ...first, policy: 'htp', inputs: [...first.inputs, { ...newRouteInput(1, 5), scale: 180 }] };
  routes.push(newRoute(101, newRouteInput(1, 0), 2, 0), newRoute(102, newRouteInput(1, 1), 2, 1));
  return {
    version: 2,
    sources: [
      {
        id: 1,
        label: 'MA-Net3',
        kind: { kind: 'manet3', groups: ['236.4.1.3'], port: 30020 },
        iface: 'en0',
        enabled: true,
        universe_map: slots.map((u) => newTap(u, u)),
      },
    ],
    outputs: [
      { id: 1, label: 'Art-Net', kind: 'art_net', iface: 'en0', target: 'broadcast', port: 6454, enabled: true, priority: 100, patch: null },
      { id: 2, label: 'sACN', kind: 'sacn', iface: 'en0', target: 'multicast', port: 5568, enabled: true, priority: 100, patch: null },
    ],
    routes,
    master: { level: 255, blackout: false, fade_ms: 0 },
    frame_hz: 44,
  };
}

const frameCache = new Map<number, Uint8Array>();

/** A smooth wave, shifted by the seed so neighbouring frames look different. Shared; do not mutate. */
export function syntheticFrame(seed: number): Uint8Array {
  let frame = frameCache.get(seed);
  if (!frame) {
    frame = new Uint8Array(512);
    for (let i = 0; i < 512; i++) frame[i] = Math.trunc((0.5 * Math.sin((i + 40 * seed) / 24) + 0.5) * 255);
    frameCache.set(seed, frame);
  }
  return frame;
}

export function syntheticRouteFrames(route: Route): { inputs: Uint8Array[]; output: Uint8Array } {
  return { inputs: route.inputs.map((_, i) => syntheticFrame(i + 1)), output: syntheticFrame(0) };
}

export function syntheticSourceFrames(graph: RoutingGraph, sourceId: number): Record<number, Uint8Array> {
  const out: Record<number, Uint8Array> = {};
  for (const tap of graph.sources.find((s) => s.id === sourceId)?.universe_map ?? []) out[tap.local] = syntheticFrame(tap.local + 1);
  return out;
}

export function syntheticOutputFrames(graph: RoutingGraph, outputId: number): Record<number, Uint8Array> {
  const out: Record<number, Uint8Array> = {};
  for (const route of graph.routes) {
    if (route.output === outputId) out[route.out_universe] = syntheticFrame(route.out_universe + 2);
    for (const m of route.mirrors) if (m.output === outputId) out[m.out_universe] = syntheticFrame(m.out_universe + 2);
  }
  return out;
}

/** Level report of one simulation tick `t` (counting from 1). */
export function simulatedLevel(route: Route, t: number): RouteLevel {
  const active = Math.sin(0.11 * t + 1.7 * route.id) > -0.5;
  return {
    id: route.id,
    out_universe: route.out_universe,
    active_chans: active ? 24 + (route.id % 160) : 0,
    max_level: active ? Math.round(150 + (0.5 * Math.sin(0.33 * t + route.id) + 0.5) * 105) : 0,
  };
}

export const SIMULATION_PERIOD_MS = 180;
