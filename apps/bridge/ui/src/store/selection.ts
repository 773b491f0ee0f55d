// What the screen shows of the graph: the selection, the expanded nodes and open sections, and the
// monitor subscriptions that follow them. The shell streams frames only for what is shown; in
// preview, synthetic frames stand in.

import { syntheticOutputFrames, syntheticRouteFrames, syntheticSourceFrames } from './preview';
import { ignore, type StoreBase } from './slice';
import { shownNothing, type SelectionActions, type SelectionKind, type StoreData } from './state';

export interface SelectionSlice {
  actions: SelectionActions;
  /**
   * Forgets what the screen showed of a project: selection, expansion, open sections, frames and
   * drags. `always` sends the empty subscriptions even when the view held none (leaving the editor).
   */
  resetView: (always: boolean) => void;
  /** Clears what pointed at removed routes and renews the route monitor. */
  afterRemoval: (removedRoutes: readonly number[], clearSelection: boolean) => void;
  /** After the graph was replaced wholesale: forgets selection, expansion and frames of routes it lacks. */
  pruneRemovedRoutes: () => void;
  /** Shows a source expanded with live frames (or synthetic ones in preview). */
  showSource: (id: number) => void;
  showOutput: (id: number) => void;
}

const flip = (set0: ReadonlySet<number>, id: number): Set<number> => {
  const next = new Set(set0);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  return next;
};

export function createSelection(ctx: StoreBase): SelectionSlice {
  const { get, set, backend } = ctx;

  /**
   * The expanded nodes of a kind whose strips are drawn: all of them, or, with the canvas zoomed out
   * too far to read, only the selected one (the others are stand-ins without strips).
   */
  const drawnExpanded = (kind: SelectionKind, expanded: ReadonlySet<number>): number[] => {
    const { canvasZoomedOut, selection } = get();
    if (!canvasZoomedOut) return [...expanded];
    return selection.kind === kind && selection.id !== null && expanded.has(selection.id) ? [selection.id] : [];
  };

  /** Route ids whose frames the view wants: the expanded ones drawn and the selected one. */
  const routeSubscription = (): number[] => {
    const { expandedRoutes, selection } = get();
    const ids = drawnExpanded('route', expandedRoutes);
    if (selection.kind === 'route' && selection.id !== null && !ids.includes(selection.id)) ids.push(selection.id);
    return ids;
  };

  const subscribeRoutes = () => {
    if (ctx.live()) backend.setRouteDmx(routeSubscription()).catch(ignore);
  };
  const subscribeSources = () => {
    if (ctx.live()) backend.setSourceDmx(drawnExpanded('source', get().expandedSources)).catch(ignore);
  };
  const subscribeOutputs = () => {
    if (ctx.live()) backend.setOutputDmx(drawnExpanded('output', get().expandedOutputs)).catch(ignore);
  };

  const fillRouteFrames = (id: number) => {
    const route = get().graph?.routes.find((r) => r.id === id);
    if (route) set({ frames: { ...get().frames, [id]: syntheticRouteFrames(route) } });
  };
  const fillSourceFrames = (id: number) => {
    const graph = get().graph;
    if (graph) set({ sourceFrames: { ...get().sourceFrames, [id]: syntheticSourceFrames(graph, id) } });
  };
  const fillOutputFrames = (id: number) => {
    const graph = get().graph;
    if (graph) set({ outputFrames: { ...get().outputFrames, [id]: syntheticOutputFrames(graph, id) } });
  };

  const resetView = (always: boolean) => {
    const s = get();
    const hadRoutes = routeSubscription().length > 0;
    const hadSources = s.expandedSources.size > 0;
    const hadOutputs = s.expandedOutputs.size > 0;
    set(shownNothing());
    if (always || hadRoutes) subscribeRoutes();
    if (always || hadSources) subscribeSources();
    if (always || hadOutputs) subscribeOutputs();
  };

  const afterRemoval = (removedRoutes: readonly number[], clearSelection: boolean) => {
    const s = get();
    const removed = new Set(removedRoutes);
    const selectedGone = s.selection.kind === 'route' && s.selection.id !== null && removed.has(s.selection.id);
    const frames = { ...s.frames };
    for (const id of removed) delete frames[id];
    const patch: Partial<StoreData> = {
      expandedRoutes: new Set([...s.expandedRoutes].filter((id) => !removed.has(id))),
      frames,
    };
    if (clearSelection || selectedGone) patch.selection = { kind: null, id: null };
    set(patch);
    if (removed.size > 0) subscribeRoutes();
  };

  const pruneRemovedRoutes = () => {
    const s = get();
    const present = new Set(s.graph?.routes.map((r) => r.id) ?? []);
    const gone = new Set<number>();
    for (const id of s.expandedRoutes) if (!present.has(id)) gone.add(id);
    for (const key of Object.keys(s.frames)) if (!present.has(Number(key))) gone.add(Number(key));
    if (s.selection.kind === 'route' && s.selection.id !== null && !present.has(s.selection.id)) gone.add(s.selection.id);
    if (gone.size > 0) afterRemoval([...gone], false);
  };

  const showSource = (id: number) => {
    set({ expandedSources: new Set([...get().expandedSources, id]) });
    if (get().preview) fillSourceFrames(id);
    subscribeSources();
  };

  const showOutput = (id: number) => {
    set({ expandedOutputs: new Set([...get().expandedOutputs, id]) });
    if (get().preview) fillOutputFrames(id);
    subscribeOutputs();
  };

  return {
    actions: {
      select(kind, id = null) {
        set({ selection: kind === null ? { kind: null, id: null } : { kind, id } });
        if (get().preview && kind === 'route' && id !== null && !get().frames[id]) fillRouteFrames(id);
        subscribeRoutes();
        // zoomed out, the selected node is the only one drawn with its strips
        const s = get();
        if (s.canvasZoomedOut && s.expandedSources.size > 0) subscribeSources();
        if (s.canvasZoomedOut && s.expandedOutputs.size > 0) subscribeOutputs();
      },
      toggleExpanded(routeId) {
        const expandedRoutes = flip(get().expandedRoutes, routeId);
        set({ expandedRoutes });
        if (get().preview && expandedRoutes.has(routeId)) fillRouteFrames(routeId);
        subscribeRoutes();
      },
      toggleSourceExpanded(sourceId) {
        const expandedSources = flip(get().expandedSources, sourceId);
        set({ expandedSources });
        if (get().preview && expandedSources.has(sourceId)) fillSourceFrames(sourceId);
        subscribeSources();
      },
      toggleOutputExpanded(outputId) {
        const expandedOutputs = flip(get().expandedOutputs, outputId);
        set({ expandedOutputs });
        if (get().preview && expandedOutputs.has(outputId)) fillOutputFrames(outputId);
        subscribeOutputs();
      },
      toggleAdvanced(routeId, section) {
        const current = get().advancedOpen[routeId] ?? { routing: false, output: false };
        set({ advancedOpen: { ...get().advancedOpen, [routeId]: { ...current, [section]: !current[section] } } });
      },
      setCanvasZoomedOut(zoomedOut) {
        const s = get();
        if (s.canvasZoomedOut === zoomedOut) return;
        set({ canvasZoomedOut: zoomedOut });
        if (s.expandedRoutes.size > 0) subscribeRoutes();
        if (s.expandedSources.size > 0) subscribeSources();
        if (s.expandedOutputs.size > 0) subscribeOutputs();
      },
      setDragPositions(positions) {
        const draggingPos = { ...get().draggingPos };
        for (const { id, x, y } of positions) draggingPos[id] = [x, y];
        set({ draggingPos });
      },
    },
    resetView,
    afterRemoval,
    pruneRemovedRoutes,
    showSource,
    showOutput,
  };
}
