// The graph being edited and its way to the engine: every change is sent whole, and the engine's
// reports of graphs are told apart into echoes of the view's own edits and changes of its own.

import { errorText } from '../backend/errorText';
import type { RoutingGraph } from '../model/graph';
import { graphText } from '../model/graphText';
import { normalizeGraph } from '../model/normalize';
import { recordChange, stepBack, stepForward, type ApplyOptions, type History } from './history';
import { ignore, isJsonObject, type StoreBase } from './slice';
import type { GraphActions, StoreData } from './state';

/** Sent graphs remembered for recognising their reports; older ones are forgotten. */
const IN_FLIGHT_LIMIT = 256;

export interface GraphSyncContext extends StoreBase {
  /** After the graph was replaced wholesale: what pointed at routes it lacks is forgotten. */
  pruneRemovedRoutes: () => void;
}

export interface GraphSync {
  actions: GraphActions;
  /** Applies the change to the current graph; false when there is no graph or the change made none. */
  edit: (change: (graph: RoutingGraph) => RoutingGraph | null, options?: ApplyOptions) => boolean;
  /** Sends a graph to the shell; a refused one is answered by taking the shell's graph back. */
  send: (graph: RoutingGraph, text?: string) => void;
  /** Takes a graph the engine reports (`graph:changed`), unless it is out of date. */
  receive: (incoming: unknown) => void;
}

/** The store's fields for a graph that is current and saved as it is, with no history. */
export function savedGraph(graph: RoutingGraph): Partial<StoreData> {
  return { graph, savedSnapshot: graphText(graph), dirty: false, past: [], future: [], coalesceKey: null };
}

export function createGraphSync(ctx: GraphSyncContext): GraphSync {
  const { get, set, backend } = ctx;
  /** Texts of the graphs sent to the shell whose report from the engine has not come back yet. */
  const inFlight: string[] = [];

  const send = (graph: RoutingGraph, text = graphText(graph)) => {
    if (!ctx.live()) return;
    inFlight.push(text);
    if (inFlight.length > IN_FLIGHT_LIMIT) inFlight.splice(0, inFlight.length - IN_FLIGHT_LIMIT);
    backend.setRoutingGraph(graph).catch((err: unknown) => {
      // a refused graph never comes back from the engine
      const index = inFlight.lastIndexOf(text);
      if (index >= 0) inFlight.splice(index, 1);
      set({ editNotice: `Not applied: ${errorText(err)}` });
      return backend
        .getRoutingGraph()
        .then((answer) => {
          if (!isJsonObject(answer)) return;
          const kept = normalizeGraph(answer);
          const keptText = graphText(kept);
          const s = get();
          // the refused edit's undo entry would only lead back to the graph that is kept
          const last = s.past[s.past.length - 1];
          const past = last && graphText(last) === keptText ? s.past.slice(0, -1) : s.past;
          set({ graph: kept, past, coalesceKey: null, dirty: keptText !== s.savedSnapshot });
          ctx.pruneRemovedRoutes();
        })
        .catch(ignore);
    });
  };

  const history = (): History => {
    const { past, future, coalesceKey } = get();
    return { past, future, coalesceKey };
  };

  const apply = (graph: RoutingGraph, options: ApplyOptions = {}) => {
    const s = get();
    const text = graphText(graph);
    set({ ...recordChange(history(), s.graph, options), graph, dirty: text !== s.savedSnapshot, editNotice: null });
    send(graph, text);
  };

  const travel = (step: typeof stepBack) => {
    const s = get();
    if (!s.graph) return;
    const moved = step(history(), s.graph);
    if (!moved) return;
    const text = graphText(moved.graph);
    set({ ...moved.history, graph: moved.graph, dirty: text !== s.savedSnapshot, editNotice: null });
    ctx.pruneRemovedRoutes();
    send(moved.graph, text);
  };

  /** Graph changes announced by the engine (for example a tap added for a new universe). */
  const receive = (incoming: unknown) => {
    if (!isJsonObject(incoming)) return;
    const graph = normalizeGraph(incoming);
    const text = graphText(graph);
    // The engine reports every graph the view sent. While later ones are still on their way, such a
    // report is out of date: taking it would throw a slider being dragged back to an earlier value.
    const echoed = inFlight.indexOf(text);
    if (echoed >= 0) {
      const stale = echoed < inFlight.length - 1;
      inFlight.splice(0, echoed + 1);
      if (stale) return;
    } else if (inFlight.length > 0) {
      // Any other report (a discovery, or the shell's own apply of an opened project) was built on a
      // graph older than the one on its way: taking it would lose the edit being sent, or mark it
      // saved while the project file still holds the old graph.
      return;
    }
    const s = get();
    if (s.graph && graphText(s.graph) === text) return;
    if (s.dirty) set({ graph, dirty: text !== s.savedSnapshot });
    else set({ graph, savedSnapshot: text });
    ctx.pruneRemovedRoutes();
  };

  const edit = (change: (graph: RoutingGraph) => RoutingGraph | null, options?: ApplyOptions): boolean => {
    const graph = get().graph;
    const next = graph ? change(graph) : null;
    if (!next) return false;
    apply(next, options);
    return true;
  };

  return {
    actions: {
      apply,
      undo: () => travel(stepBack),
      redo: () => travel(stepForward),
      commitHistory() {
        if (get().coalesceKey !== null) set({ coalesceKey: null });
      },
      dismissNotice() {
        set({ editNotice: null });
      },
    },
    edit,
    send,
    receive,
  };
}
