// What the store keeps of the engine's monitoring events. Frames are decoded here, once, so views
// draw from bytes.

import type {
  ActiveSourcePayload,
  DiscoveredPayload,
  NodeFramesPayload,
  RouteFramesPayload,
  RouteLevel,
} from '../backend/events';
import { decodeBase64 } from './base64';

export interface RouteFrames {
  inputs: Uint8Array[];
  output: Uint8Array;
}

export interface ActiveInput {
  active: number | null;
  reason: string;
}

/** Discovery payloads kept: the latest 50 plus the one arriving. */
export const DISCOVERED_KEPT = 50;

export function withActiveSource(map: Record<number, ActiveInput>, p: ActiveSourcePayload): Record<number, ActiveInput> {
  return { ...map, [p.route]: { active: p.active, reason: p.reason } };
}

export function withLevels(map: Record<number, RouteLevel>, rows: readonly RouteLevel[]): Record<number, RouteLevel> {
  const next = { ...map };
  for (const row of rows) next[row.id] = row;
  return next;
}

export function withRouteFrames(map: Record<number, RouteFrames>, p: RouteFramesPayload): Record<number, RouteFrames> {
  return { ...map, [p.route]: { inputs: p.inputs.map(decodeBase64), output: decodeBase64(p.output) } };
}

/** Frames of a source by local slot, or of an output by universe. */
export function withNodeFrames(
  map: Record<number, Record<number, Uint8Array>>,
  p: NodeFramesPayload,
): Record<number, Record<number, Uint8Array>> {
  const frames: Record<number, Uint8Array> = {};
  for (const [key, text] of p.universes) frames[key] = decodeBase64(text);
  return { ...map, [p.id]: frames };
}

export function withDiscovered(list: readonly DiscoveredPayload[], p: DiscoveredPayload): DiscoveredPayload[] {
  return [...list.slice(-DISCOVERED_KEPT), p];
}
