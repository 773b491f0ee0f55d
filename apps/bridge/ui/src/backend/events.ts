// Event names and payloads as the shell forwards them from the engine.

import type { RoutingGraph } from '../model/graph';

export interface OutStat {
  enabled: boolean;
  out_pps: number;
  out_kbps: number;
  iface: string;
  target: string;
}

export interface StatsPayload {
  running: boolean;
  signal: boolean;
  in_pps: number;
  in_kbps: number;
  input_iface: string;
  artnet: OutStat;
  sacn: OutStat;
  error: string | null;
}

export interface UniverseStatus {
  universe: number;
  present: boolean;
  active: number;
  level: number;
  artnet_target: number;
  sacn_target: number;
}

export interface DmxPayload {
  present: boolean[];
  /** base64 of the 32 frames of the first source, slot order. */
  data: string;
}

export interface ActiveSourcePayload {
  route: number;
  active: number | null;
  reason: string;
}

export interface RouteLevel {
  id: number;
  out_universe: number;
  active_chans: number;
  max_level: number;
}

export interface RouteFramesPayload {
  route: number;
  inputs: string[];
  output: string;
}

export interface NodeFramesPayload {
  id: number;
  universes: [number, string][];
}

export interface DiscoveredPayload {
  source: number;
  wire: number;
  local: number;
  cid: string | null;
  priority: number | null;
}

/** The shell's updater reporting a download in progress. */
export type UpdaterProgress =
  | { event: 'Started'; content_length?: number | null }
  | { event: 'Progress'; chunk_length: number }
  | { event: 'Finished' };

export interface EventPayloads {
  'graph:changed': RoutingGraph;
  'bridge:stats': StatsPayload;
  'bridge:universes': UniverseStatus[];
  'route:active-source': ActiveSourcePayload;
  'route:levels': RouteLevel[];
  'route:frames': RouteFramesPayload;
  'source:frames': NodeFramesPayload;
  'output:frames': NodeFramesPayload;
  'sources:discovered': DiscoveredPayload;
  'bridge:dmx': DmxPayload;
  'updater:progress': UpdaterProgress;
}

export type EventName = keyof EventPayloads;

/** The events the store follows, in the order it subscribes to them. */
export const STORE_EVENTS = [
  'graph:changed',
  'bridge:stats',
  'bridge:universes',
  'route:active-source',
  'route:levels',
  'route:frames',
  'source:frames',
  'output:frames',
  'sources:discovered',
] as const satisfies readonly EventName[];
