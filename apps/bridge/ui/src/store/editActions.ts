// Store actions that edit the graph: each builds one new graph with a pure edit and applies it (one
// undo entry), then brings selection, expansion and monitor subscriptions in line with it.

import type { RoutingGraph } from '../model/graph';
import * as ops from '../model/edit';
import type { RemovalEdit } from '../model/edit';
import type { GraphSync } from './graphSync';
import type { SelectionSlice } from './selection';
import type { AppState, EditActions, StoreData } from './state';

export interface EditContext {
  get: () => AppState;
  set: (patch: Partial<StoreData>) => void;
  edit: GraphSync['edit'];
  afterRemoval: SelectionSlice['afterRemoval'];
  select: AppState['select'];
  showSource: SelectionSlice['showSource'];
  showOutput: SelectionSlice['showOutput'];
}

export function createEditActions(ctx: EditContext): EditActions {
  const { get, set, edit } = ctx;

  /** Applies a removal and cleans up after the routes it took with it. */
  const remove = (change: (graph: RoutingGraph) => RemovalEdit | null, clearSelection: boolean) => {
    let removed: readonly number[] = [];
    const applied = edit((g) => {
      const result = change(g);
      if (!result) return null;
      removed = result.removedRoutes;
      return result.graph;
    });
    if (applied) ctx.afterRemoval(removed, clearSelection);
  };

  const { showSource, showOutput } = ctx;

  return {
    addSource(kind) {
      const graph = get().graph;
      if (!graph) return;
      const added = ops.addSource(graph, kind);
      edit(() => added.graph);
      ctx.select('source', added.id);
      showSource(added.id);
    },
    updateSource: (id, fields, options) => void edit((g) => ops.updateSource(g, id, fields), options),
    removeSource(id) {
      remove((g) => ops.removeSource(g, id), true);
      const expandedSources = new Set(get().expandedSources);
      if (expandedSources.delete(id)) set({ expandedSources });
    },
    addSourceUniverse(id, wire) {
      if (edit((g) => ops.addSourceUniverse(g, id, wire))) showSource(id);
    },
    setSourceUniverseWire: (id, local, wire) => void edit((g) => ops.setSourceUniverseWire(g, id, local, wire)),
    removeSourceUniverse: (id, local) => remove((g) => ops.removeSourceUniverse(g, id, local), false),
    moveSourceUniverse: (id, from, to) => void edit((g) => ops.moveSourceUniverse(g, id, from, to)),
    toggleSourceUniverse: (id, local) => void edit((g) => ops.toggleSourceUniverse(g, id, local)),
    setAnswerPoll: (id, on) => void edit((g) => ops.setAnswerPoll(g, id, on)),

    addOutput(kind) {
      const graph = get().graph;
      if (!graph) return;
      const added = ops.addOutput(graph, kind);
      edit(() => added.graph);
      ctx.select('output', added.id);
      showOutput(added.id);
    },
    updateOutput: (id, fields, options) => void edit((g) => ops.updateOutput(g, id, fields), options),
    removeOutput(id) {
      remove((g) => ops.removeOutput(g, id), true);
      const expandedOutputs = new Set(get().expandedOutputs);
      if (expandedOutputs.delete(id)) set({ expandedOutputs });
    },
    toggleOutput: (id) => void edit((g) => ops.toggleOutput(g, id)),
    toggleOutputUniverse: (outputId, universe) => void edit((g) => ops.toggleOutputUniverse(g, outputId, universe)),
    setSyncUniverse: (id, universe) => void edit((g) => ops.setSyncUniverse(g, id, universe)),
    targetNode: (id, address, nodeOutputs) => void edit((g) => ops.targetNode(g, id, address, nodeOutputs)),

    addRoute: (sourceId, outputId) => void edit((g) => ops.addRoute(g, sourceId, outputId)),
    addRouteFull: (sourceId, local, outputId) => void edit((g) => ops.addRouteFull(g, sourceId, local, outputId)),
    addRouteInput: (routeId, sourceId, local) => void edit((g) => ops.addRouteInput(g, routeId, sourceId, local)),
    removeRouteInput: (routeId, index) => void edit((g) => ops.removeRouteInput(g, routeId, index)),
    moveRouteInput: (routeId, from, to) => void edit((g) => ops.moveRouteInput(g, routeId, from, to)),
    setRouteInput: (routeId, fields) => void edit((g) => ops.setRouteInputFields(g, routeId, 0, fields)),
    setRouteInputEnabled: (routeId, index, on) => void edit((g) => ops.setRouteInputFields(g, routeId, index, { enabled: on })),
    setRouteInputSolo: (routeId, index, on) => void edit((g) => ops.setRouteInputFields(g, routeId, index, { solo: on })),
    setRouteInputHonorPriority: (routeId, index, on) =>
      void edit((g) => ops.setRouteInputFields(g, routeId, index, { honor_priority: on })),
    setInputScale: (routeId, index, scale) =>
      void edit((g) => ops.setRouteInputFields(g, routeId, index, { scale }), { coalesce: `scale-${routeId}-${index}` }),
    updateRoute: (routeId, fields, options) => void edit((g) => ops.updateRoute(g, routeId, fields), options),
    setPolicy: (routeId, policy) => void edit((g) => ops.setPolicy(g, routeId, policy)),
    setFailover: (routeId, fields) => void edit((g) => ops.setFailover(g, routeId, fields)),
    setModifiers: (routeId, fields) => void edit((g) => ops.setModifiers(g, routeId, fields)),
    flipRoute: (routeId, index) => void edit((g) => ops.flipRoute(g, routeId, index)),
    addRouteOutput: (routeId, outputId) => void edit((g) => ops.addRouteOutput(g, routeId, outputId)),
    removeRouteOutput: (routeId, target) => void edit((g) => ops.removeRouteOutput(g, routeId, target)),
    setRouteOutputUniverse: (routeId, target, universe) =>
      void edit((g) => ops.setRouteOutputUniverse(g, routeId, target, universe)),
    setRouteOutputEnabled: (routeId, target, on) => void edit((g) => ops.setRouteOutputEnabled(g, routeId, target, on)),
    removeRoute: (routeId) => remove((g) => ops.removeRoute(g, routeId), false),

    setBlackout: (on) => void edit((g) => ops.setBlackout(g, on)),
    setGrandMaster: (level) => void edit((g) => ops.setGrandMaster(g, level), { coalesce: 'master' }),

    commitNodePositions(positions) {
      edit((g) => ops.setNodePositions(g, positions));
      const draggingPos = { ...get().draggingPos };
      for (const { id } of positions) delete draggingPos[id];
      set({ draggingPos });
    },
  };
}
