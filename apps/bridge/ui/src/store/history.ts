// Undo history of whole graphs. A run of changes that share a coalescing key (one drag of a slider)
// merges into one entry; the stack keeps the latest 200 graphs.

import type { RoutingGraph } from '../model/graph';

export const HISTORY_LIMIT = 200;

export interface History {
  past: RoutingGraph[];
  future: RoutingGraph[];
  coalesceKey: string | null;
}

export interface ApplyOptions {
  /** False for changes that are not the user's own edits: nothing is pushed and the run ends. */
  history?: boolean;
  /** Changes with the same key as the previous one merge into its undo entry. */
  coalesce?: string;
}

/** History after `held` is replaced by a new graph. */
export function recordChange(h: History, held: RoutingGraph | null, options: ApplyOptions = {}): History {
  if (options.history === false) return { ...h, coalesceKey: null };
  if (!held) return h;
  const merges = options.coalesce !== undefined && options.coalesce === h.coalesceKey;
  let past = h.past;
  if (!merges) {
    past = [...past, held];
    if (past.length > HISTORY_LIMIT) past = past.slice(past.length - HISTORY_LIMIT);
  }
  return { past, future: [], coalesceKey: options.coalesce ?? null };
}

/** Steps back: the last past graph becomes current, `held` goes first into the future. */
export function stepBack(h: History, held: RoutingGraph): { history: History; graph: RoutingGraph } | null {
  const graph = h.past[h.past.length - 1];
  if (!graph) return null;
  return { graph, history: { past: h.past.slice(0, -1), future: [held, ...h.future], coalesceKey: null } };
}

/** Steps forward: the first future graph becomes current, `held` is appended to the past. */
export function stepForward(h: History, held: RoutingGraph): { history: History; graph: RoutingGraph } | null {
  const graph = h.future[0];
  if (!graph) return null;
  let past = [...h.past, held];
  if (past.length > HISTORY_LIMIT) past = past.slice(past.length - HISTORY_LIMIT);
  return { graph, history: { past, future: h.future.slice(1), coalesceKey: null } };
}
