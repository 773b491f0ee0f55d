// The routing graph as the view holds it. Every record lists its keys in the order the engine's
// writer uses, so that two graphs with equal content give equal compact text (see graphText.ts).

import { PROTOCOLS, UNIVERSE_RANGE, unhandledKind } from './protocols';

export { UNIVERSE_RANGE };

export type SourceKindTag = 'manet3' | 'art_net' | 'sacn';
export type OutputKindTag = 'art_net' | 'sacn';
export type MergePolicy = 'priority' | 'htp' | 'ltp' | 'single';
export type OnSignalLoss = 'hold_last_look' | 'snap_zero' | 'fade_to_black' | 'go_to_snapshot';

export type SourceKind =
  | { kind: 'manet3'; groups: string[]; port: number }
  /** `answer_poll` is held only when false: polls are answered unless the source says otherwise. */
  | { kind: 'art_net'; port: number; answer_poll?: boolean }
  | { kind: 'sacn'; port: number; universes: number[] };

export interface UniverseTap {
  wire: number;
  local: number;
  enabled: boolean;
}

export interface Source {
  id: number;
  label: string;
  kind: SourceKind;
  iface: string;
  enabled: boolean;
  universe_map: UniverseTap[];
}

export type Target = 'broadcast' | 'multicast' | { unicast: string };

export interface PatchRef {
  id: number;
}

export interface Output {
  id: number;
  label: string;
  kind: OutputKindTag;
  iface: string;
  target: Target;
  port: number;
  enabled: boolean;
  priority: number;
  patch: PatchRef | null;
  /** sACN only: the universe each tick's synchronization packet goes to; absent when not synchronized. */
  sync_universe?: number;
}

export interface RouteInput {
  source: number;
  local_universe: number;
  scale: number;
  honor_priority: boolean;
  enabled: boolean;
  solo: boolean;
}

export interface RouteTarget {
  output: number;
  out_universe: number;
  enabled: boolean;
}

export interface Failover {
  ttl_ms: number;
  on_signal_loss: OnSignalLoss;
  auto_return: boolean;
  xfade_ms: number;
}

export interface Modifiers {
  invert: boolean;
  limit: number;
  range_from: number;
  range_to: number;
}

export interface Route {
  id: number;
  output: number;
  out_universe: number;
  output_enabled: boolean;
  policy: MergePolicy;
  inputs: RouteInput[];
  master: number;
  failover: Failover;
  manual_override: number | null;
  enabled: boolean;
  mirrors: RouteTarget[];
  modifiers: Modifiers;
}

export interface Master {
  level: number;
  blackout: boolean;
  fade_ms: number;
}

/** Canvas position of a node, keyed "s<id>", "m<id>" or "o<id>". */
export type NodePositions = Record<string, [number, number]>;

export interface RoutingGraph {
  version: number;
  sources: Source[];
  outputs: Output[];
  routes: Route[];
  master: Master;
  frame_hz: number;
  /** Absent when no node has a stored position. */
  view?: NodePositions;
}

/** The engine holds durations (failover ttl, fades) as unsigned 32-bit milliseconds. */
export const MAX_DURATION_MS = 0xffffffff;

/** Local slots per source. */
export const SLOTS = 32;

export const DEFAULT_MODIFIERS: Readonly<Modifiers> = { invert: false, limit: 255, range_from: 1, range_to: 512 };

export function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}

/** The graph of a new project. */
export function emptyGraph(): RoutingGraph {
  return {
    version: 2,
    sources: [],
    outputs: [],
    routes: [],
    master: { level: 255, blackout: false, fade_ms: 0 },
    frame_hz: 44,
  };
}

/** Largest id plus one; 1 for an empty list. */
export function nextId(items: readonly { id: number }[]): number {
  let max = 0;
  for (const item of items) max = Math.max(max, item.id);
  return max + 1;
}

export function newRouteInput(source: number, local: number): RouteInput {
  return { source, local_universe: local, scale: 255, honor_priority: false, enabled: true, solo: false };
}

export function newRoute(id: number, input: RouteInput, output: number, outUniverse: number): Route {
  return {
    id,
    output,
    out_universe: outUniverse,
    output_enabled: true,
    policy: 'priority',
    inputs: [input],
    master: 255,
    failover: { ttl_ms: 2000, on_signal_loss: 'hold_last_look', auto_return: false, xfade_ms: 0 },
    manual_override: null,
    enabled: true,
    mirrors: [],
    modifiers: { ...DEFAULT_MODIFIERS },
  };
}

export function newTap(wire: number, local: number): UniverseTap {
  return { wire, local, enabled: true };
}

/** A new source: the protocol's label and port, keys in the engine's order. */
export function newSource(id: number, tag: SourceKindTag): Source {
  const { port, input } = PROTOCOLS[tag];
  const source = (kind: SourceKind, universe_map: UniverseTap[]): Source => ({
    id,
    label: input.newLabel,
    kind,
    iface: '',
    enabled: true,
    universe_map,
  });
  switch (tag) {
    case 'manet3':
      return source({ kind: tag, groups: ['236.4.1.0', '236.4.1.1', '236.4.1.3'], port }, [newTap(0, 0)]);
    case 'art_net':
      return source({ kind: tag, port }, [newTap(0, 0)]);
    case 'sacn':
      return source({ kind: tag, port, universes: [1, 2, 3, 4] }, [1, 2, 3, 4].map((wire, local) => newTap(wire, local)));
    default:
      return unhandledKind(tag);
  }
}

export function newOutput(id: number, kind: OutputKindTag): Output {
  const { port, output } = PROTOCOLS[kind];
  return { id, label: output.newLabel, kind, iface: '', target: output.targets[0], port, enabled: true, priority: 100, patch: null };
}

/** Node key of a canvas node, also the key of its stored position. */
export function nodeKey(kind: 'source' | 'route' | 'output', id: number): string {
  return (kind === 'source' ? 's' : kind === 'route' ? 'm' : 'o') + String(id);
}
