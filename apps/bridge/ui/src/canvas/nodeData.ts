// What each canvas node draws, prepared once per change of its own record so that a drag or a level
// report does not redraw every node.

import type { Output, Route, Source } from '../model/graph';
import type { HandleTops } from './edgeEnds';
import type { RouteTitle } from './texts';

export interface SourceNodeData extends Record<string, unknown> {
  /** Where each handle sits; the edges are drawn to the same points. */
  tops: HandleTops;
  /** Drawn in full; otherwise a stand-in of `height` (the node is outside the view). */
  shown: boolean;
  height: number;
  source: Source;
  expanded: boolean;
  selected: boolean;
  /** Slots that shown routes take input from: only these need a handle while the node is collapsed. */
  wiredSlots: readonly number[];
}

export interface OutputUniverseRow {
  universe: number;
  armed: boolean;
}

export interface OutputNodeData extends Record<string, unknown> {
  /** Where each handle sits; the edges are drawn to the same points. */
  tops: HandleTops;
  /** Drawn in full; otherwise a stand-in of `height` (the node is outside the view). */
  shown: boolean;
  height: number;
  output: Output;
  expanded: boolean;
  selected: boolean;
  universes: OutputUniverseRow[];
}

export interface RouteNodeData extends Record<string, unknown> {
  /** Where each handle sits; the edges are drawn to the same points. */
  tops: HandleTops;
  /** Drawn in full; otherwise a stand-in of `height` (the node is outside the view). */
  shown: boolean;
  height: number;
  route: Route;
  expanded: boolean;
  selected: boolean;
  title: RouteTitle;
  inputLabels: string[];
  targetLabels: string[];
}
