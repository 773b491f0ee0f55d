// Where handles sit on a node and where edges meet them, worked out from the placement rules rather
// than read back from the toolkit's measurements: a handle added after a node was first measured
// (a second input, a new universe, a re-pointed slot) then has its edge at once, and an edge never
// waits for a node to be drawn.

import { Position } from '@xyflow/react';
import { FOOTER_ROW, HEADER, INPUT_ROW, SECTION_LABEL, STRIP_ROW, UNIVERSE_ROW } from './layout';

/** Half the drawn width of a handle (8 wide plus a 1 border each side): edges meet its outer side. */
export const HANDLE_REACH = 5;

/** Handle id to its centre's distance from the node's top. */
export type HandleTops = ReadonlyMap<string, number>;

const MID_HEADER = HEADER / 2;

/**
 * A source's slot handles: stacked at the header while collapsed, on their tap rows when expanded.
 * A slot that routes read but no tap fills keeps a handle at the header, so its edges still show.
 */
export function sourceHandleTops(taps: readonly { local: number }[], wiredSlots: readonly number[], expanded: boolean): HandleTops {
  const tops = new Map<string, number>();
  if (expanded) taps.forEach((t, i) => tops.set('u' + t.local, HEADER + UNIVERSE_ROW * i + UNIVERSE_ROW / 2));
  for (const slot of wiredSlots) if (!tops.has('u' + slot)) tops.set('u' + slot, MID_HEADER);
  return tops;
}

/** A route's input handles on the left and its "out" handle on the right. */
export function routeHandleTops(inputs: number, expanded: boolean): HandleTops {
  const tops = new Map<string, number>([['out', MID_HEADER]]);
  for (let i = 0; i < inputs; i++) tops.set('in' + i, expanded ? HEADER + SECTION_LABEL + (INPUT_ROW + STRIP_ROW) * i + INPUT_ROW / 2 : MID_HEADER);
  return tops;
}

/** An output's universe handles and its "new" handle. */
export function outputHandleTops(universes: readonly number[], expanded: boolean): HandleTops {
  const tops = new Map<string, number>();
  universes.forEach((u, i) => tops.set('u' + u, expanded ? HEADER + UNIVERSE_ROW * i + UNIVERSE_ROW / 2 : MID_HEADER));
  tops.set('new', expanded ? HEADER + UNIVERSE_ROW * universes.length + FOOTER_ROW / 2 : MID_HEADER);
  return tops;
}

/** A node as drawn: where it is, how wide, and where its handles sit. */
export interface Anchored {
  x: number;
  y: number;
  width: number;
  tops: HandleTops;
}

export interface EdgeEnds {
  sourceX: number;
  sourceY: number;
  sourcePosition: Position;
  targetX: number;
  targetY: number;
  targetPosition: Position;
}

/**
 * From the outer side of the source handle (on the node's right) to the outer side of the target
 * handle (on its left); null when a handle does not exist.
 */
export function edgeEnds(source: Anchored | undefined, sourceHandle: string, target: Anchored | undefined, targetHandle: string): EdgeEnds | null {
  const from = source?.tops.get(sourceHandle);
  const to = target?.tops.get(targetHandle);
  if (!source || !target || from === undefined || to === undefined) return null;
  return {
    sourceX: source.x + source.width + HANDLE_REACH,
    sourceY: source.y + from,
    sourcePosition: Position.Right,
    targetX: target.x - HANDLE_REACH,
    targetY: target.y + to,
    targetPosition: Position.Left,
  };
}
