// The view's one store: the graph being edited with its undo history and dirty state, selection and
// expansion with the monitor subscriptions that follow them, and the live data from the engine.
// Made by a factory so that every test, and every page, gets its own.

import { createStore, type StoreApi } from 'zustand/vanilla';
import type { Backend } from '../backend/backend';
import { STORE_EVENTS, type EventName, type EventPayloads } from '../backend/events';
import { errorText, type Unsubscribe } from '../backend/bridge';
import type { RoutingGraph } from '../model/graph';
import { graphText } from '../model/graphText';
import { normalizeGraph } from '../model/normalize';
import { setNodePositions } from '../model/edit/view';
import { createEditActions } from './editActions';
import { createProjectActions, MANET_KEY } from './projectActions';
import { downloadGraph } from './projectFiles';
import { recordChange, stepBack, stepForward, type ApplyOptions, type History } from './history';
import { withActiveSource, withDiscovered, withLevels, withNodeFrames, withRouteFrames } from './live';
import {
  PREVIEW_INTERFACE,
  SIMULATION_PERIOD_MS,
  sampleGraph,
  simulatedLevel,
  syntheticOutputFrames,
  syntheticRouteFrames,
  syntheticSourceFrames,
} from './preview';
import { loadRecents, saveRecents, withRecent, type KeyValueStorage } from './recents';
import { initialData, type AppState, type StoreData, type UpdateState } from './state';

export const UPDATE_CHECK_DELAY_MS = 3500;
export const DISCARD_QUESTION = 'You have unsaved changes. Discard them?';
/** Sent graphs remembered for recognising their reports; older ones are forgotten. */
const IN_FLIGHT_LIMIT = 256;

export interface StoreDeps {
  backend: Backend;
  /** The web view's key-value storage; null where there is none. */
  storage?: KeyValueStorage | null;
  /** The page's own yes/no question, used in browser mode. */
  confirm?: (text: string) => boolean;
  /** Modal messages of the project flows; the page's alert by default. */
  alert?: (text: string) => void;
  /** Reloads the page; the browser's reload by default. */
  reload?: () => void;
  /** Offers a graph as a download in browser mode; a link click by default. */
  download?: (graph: RoutingGraph, name: string) => void;
  /** Expected passcode digest when there is no shell to ask (the page's build configuration). */
  panelDigest?: string | null;
}

export type AppStore = StoreApi<AppState>;

/** Whether a value from the shell looks like a graph at all. */
function isGraphObject(value: unknown): boolean {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

const ignore = () => {};

export function createAppStore(deps: StoreDeps): AppStore {
  const { backend } = deps;
  const storage = deps.storage === undefined ? defaultStorage() : deps.storage;

  let initStarted = false;
  /** Texts of the graphs sent to the shell whose report from the engine has not come back yet. */
  const inFlight: string[] = [];
  let unsubscribers: Unsubscribe[] = [];
  let simulation: ReturnType<typeof setInterval> | null = null;
  let updateTimer: ReturnType<typeof setTimeout> | null = null;

  const store = createStore<AppState>()((set, get) => {
    /** Commands reach a shell only in desktop mode outside preview. */
    const live = () => backend.desktop && !get().preview;

    /** Sends the current graph; a refused graph is answered by taking the shell's graph back. */
    const sendGraph = (graph: RoutingGraph, text = graphText(graph)) => {
      if (!live()) return;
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
            if (!isGraphObject(answer)) return;
            const kept = normalizeGraph(answer);
            const keptText = graphText(kept);
            const s = get();
            // the refused edit's undo entry would only lead back to the graph that is kept
            const last = s.past[s.past.length - 1];
            const past = last && graphText(last) === keptText ? s.past.slice(0, -1) : s.past;
            set({ graph: kept, past, coalesceKey: null, dirty: keptText !== s.savedSnapshot });
            pruneRemovedRoutes();
          })
          .catch(ignore);
      });
    };

    const history = (): History => {
      const { past, future, coalesceKey } = get();
      return { past, future, coalesceKey };
    };

    /** Route ids whose frames the view wants: the expanded ones and the selected one. */
    const routeSubscription = (): number[] => {
      const { expandedRoutes, selection } = get();
      const ids = [...expandedRoutes];
      if (selection.kind === 'route' && selection.id !== null && !expandedRoutes.has(selection.id)) ids.push(selection.id);
      return ids;
    };

    const subscribeRoutes = () => {
      if (live()) backend.setRouteDmx(routeSubscription()).catch(ignore);
    };
    const subscribeSources = () => {
      if (live()) backend.setSourceDmx([...get().expandedSources]).catch(ignore);
    };
    const subscribeOutputs = () => {
      if (live()) backend.setOutputDmx([...get().expandedOutputs]).catch(ignore);
    };

    /**
     * Forgets what the screen showed of a project: selection, expansion, open sections, frames and
     * drags. The shell stops streaming frames nobody looks at; `always` sends the empty subscriptions
     * even when the view held none (leaving the editor).
     */
    const resetView = (always: boolean) => {
      const s = get();
      const hadRoutes = routeSubscription().length > 0;
      const hadSources = s.expandedSources.size > 0;
      const hadOutputs = s.expandedOutputs.size > 0;
      set({
        selection: { kind: null, id: null },
        expandedRoutes: new Set(),
        expandedSources: new Set(),
        expandedOutputs: new Set(),
        advancedOpen: {},
        frames: {},
        sourceFrames: {},
        outputFrames: {},
        draggingPos: {},
      });
      if (always || hadRoutes) subscribeRoutes();
      if (always || hadSources) subscribeSources();
      if (always || hadOutputs) subscribeOutputs();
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

    const apply = (graph: RoutingGraph, options: ApplyOptions = {}) => {
      const s = get();
      const text = graphText(graph);
      set({ ...recordChange(history(), s.graph, options), graph, dirty: text !== s.savedSnapshot, editNotice: null });
      sendGraph(graph, text);
    };

    const travel = (step: typeof stepBack) => {
      const s = get();
      if (!s.graph) return;
      const moved = step(history(), s.graph);
      if (!moved) return;
      const text = graphText(moved.graph);
      set({ ...moved.history, graph: moved.graph, dirty: text !== s.savedSnapshot, editNotice: null });
      pruneRemovedRoutes();
      sendGraph(moved.graph, text);
    };

    /** Graph changes announced by the engine (for example a tap added for a new universe). */
    const syncGraph = (incoming: unknown) => {
      if (!isGraphObject(incoming)) return;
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
      pruneRemovedRoutes();
    };

    const handlers: { [E in (typeof STORE_EVENTS)[number]]: (payload: EventPayloads[E]) => void } = {
      'graph:changed': syncGraph,
      'bridge:stats': (p) => set({ stats: p }),
      'bridge:universes': (p) => set({ universes: p }),
      'route:active-source': (p) => set({ routeActive: withActiveSource(get().routeActive, p) }),
      'route:levels': (p) => set({ levels: withLevels(get().levels, p) }),
      'route:frames': (p) => set({ frames: withRouteFrames(get().frames, p) }),
      'source:frames': (p) => set({ sourceFrames: withNodeFrames(get().sourceFrames, p) }),
      'output:frames': (p) => set({ outputFrames: withNodeFrames(get().outputFrames, p) }),
      'sources:discovered': (p) => set({ discovered: withDiscovered(get().discovered, p) }),
    };

    const subscribeEvents = () => {
      for (const name of STORE_EVENTS) {
        const handle = handlers[name] as (payload: unknown) => void;
        unsubscribers.push(
          backend.listen(name as EventName, (payload: unknown) => {
            try {
              handle(payload);
            } catch {
              // a malformed payload (bad base64, wrong shape) loses only that event
            }
          }),
        );
      }
    };

    const stopSimulation = () => {
      if (simulation !== null) clearInterval(simulation);
      simulation = null;
    };

    const startSimulation = () => {
      stopSimulation();
      let t = 0;
      simulation = setInterval(() => {
        t += 1;
        const graph = get().graph;
        if (!graph) return;
        set({ levels: withLevels(get().levels, graph.routes.map((r) => simulatedLevel(r, t))) });
      }, SIMULATION_PERIOD_MS);
    };

    const enterPreview = () => {
      for (const off of unsubscribers) off();
      unsubscribers = [];
      const graph = sampleGraph();
      set({
        preview: true,
        graph,
        savedSnapshot: graphText(graph),
        dirty: false,
        projectPath: null,
        past: [],
        future: [],
        coalesceKey: null,
        interfaces: [{ ...PREVIEW_INTERFACE }],
      });
      startSimulation();
    };

    /** Clears what pointed at removed routes and renews the route monitor. */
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

    /** After the graph was replaced wholesale: forgets selection, expansion and frames of routes it lacks. */
    const pruneRemovedRoutes = () => {
      const s = get();
      const present = new Set(s.graph?.routes.map((r) => r.id) ?? []);
      const gone = new Set<number>();
      for (const id of s.expandedRoutes) if (!present.has(id)) gone.add(id);
      for (const key of Object.keys(s.frames)) if (!present.has(Number(key))) gone.add(Number(key));
      if (s.selection.kind === 'route' && s.selection.id !== null && !present.has(s.selection.id)) gone.add(s.selection.id);
      if (gone.size > 0) afterRemoval([...gone], false);
    };

    const edit = (change: (graph: RoutingGraph) => RoutingGraph | null, options?: ApplyOptions): boolean => {
      const graph = get().graph;
      const next = graph ? change(graph) : null;
      if (!next) return false;
      apply(next, options);
      return true;
    };

    const addRecent = (path: string) => {
      const recentProjects = withRecent(get().recentProjects, path);
      saveRecents(storage, recentProjects);
      set({ recentProjects });
    };

    const select: AppState['select'] = (kind, id = null) => {
      set({ selection: kind === null ? { kind: null, id: null } : { kind, id } });
      if (get().preview && kind === 'route' && id !== null && !get().frames[id]) fillRouteFrames(id);
      subscribeRoutes();
    };

    const flip = (set0: ReadonlySet<number>, id: number): Set<number> => {
      const next = new Set(set0);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    };

    return {
      ...initialData(),

      async init() {
        if (initStarted) return;
        initStarted = true;
        set({ recentProjects: loadRecents(storage) });
        if (backend.desktop) {
          backend
            .getFeatures()
            .then((f) => set({ manetEnabled: f?.manet === true }))
            .catch(ignore);
        } else {
          set({ manetEnabled: readStorage(storage, MANET_KEY) === '1' });
        }
        try {
          const answer = await backend.getRoutingGraph();
          if (!isGraphObject(answer)) throw new Error('no graph');
          const graph = normalizeGraph(answer);
          set({
            graph,
            savedSnapshot: graphText(graph),
            dirty: false,
            projectPath: null,
            past: [],
            future: [],
            coalesceKey: null,
          });
          backend
            .listInterfaces()
            .then((interfaces) => {
              if (Array.isArray(interfaces)) set({ interfaces });
            })
            .catch(ignore);
          subscribeEvents();
        } catch {
          enterPreview();
        }
        updateTimer = setTimeout(() => {
          updateTimer = null;
          void get().checkUpdates(false);
        }, UPDATE_CHECK_DELAY_MS);
      },

      apply,
      undo: () => travel(stepBack),
      redo: () => travel(stepForward),
      commitHistory() {
        if (get().coalesceKey !== null) set({ coalesceKey: null });
      },

      select,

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

      setDragPositions(positions) {
        const draggingPos = { ...get().draggingPos };
        for (const { id, x, y } of positions) draggingPos[id] = [x, y];
        set({ draggingPos });
      },
      commitNodePositions(positions) {
        edit((g) => setNodePositions(g, positions));
        const draggingPos = { ...get().draggingPos };
        for (const { id } of positions) delete draggingPos[id];
        set({ draggingPos });
      },

      start() {
        if (live()) backend.startEngine().catch(ignore);
      },
      stop() {
        if (live()) backend.stopEngine().catch(ignore);
      },

      openGraph(opened, path) {
        // a field still holding typed text hands it to the graph it was typed for, not to this one
        (globalThis.document?.activeElement as HTMLElement | null | undefined)?.blur?.();
        const graph = normalizeGraph(opened);
        set({
          graph,
          projectPath: path,
          savedSnapshot: graphText(graph),
          dirty: false,
          past: [],
          future: [],
          coalesceKey: null,
          editNotice: null,
          screen: 'editor',
          openedProjects: get().openedProjects + 1,
        });
        resetView(false);
        if (backend.desktop && path !== null) addRecent(path);
        sendGraph(graph);
      },

      async discardGuard() {
        if (!get().dirty) return true;
        if (backend.desktop) return backend.confirmDiscard().then((yes) => yes === true, () => false);
        return deps.confirm ? deps.confirm(DISCARD_QUESTION) : (globalThis.confirm?.(DISCARD_QUESTION) ?? false);
      },

      registerFileOpener(opener) {
        set({ fileOpener: opener });
      },

      async checkUpdates(manual) {
        const status = get().update.status;
        if (status === 'checking' || status === 'downloading') return;
        // the automatic check never replaces what the notice is showing (an answer, a failure)
        if (!manual && status !== 'idle') return;
        set({ update: { status: 'checking', progress: 0, manual } });
        try {
          // outside the desktop application there is nothing to update
          const found = backend.desktop ? await backend.checkUpdate() : null;
          set({ update: updateFound(found, manual) });
        } catch (err) {
          set({ update: { status: 'error', progress: 0, manual, error: errorText(err) } });
        }
      },
      dismissNotice() {
        set({ editNotice: null });
      },
      dismissUpdate() {
        set({ update: { status: 'idle', progress: 0, manual: false } });
      },

      dispose() {
        stopSimulation();
        if (updateTimer !== null) clearTimeout(updateTimer);
        updateTimer = null;
        for (const off of unsubscribers) off();
        unsubscribers = [];
      },

      ...createEditActions({
        get,
        set,
        edit,
        afterRemoval,
        select,
        preview: () => get().preview,
        subscribeSources,
        subscribeOutputs,
        fillSourceFrames,
        fillOutputFrames,
      }),

      ...createProjectActions({
        get,
        set,
        backend,
        storage,
        addRecent,
        leaveEditor: () => {
          set({ screen: 'welcome', dirty: false });
          resetView(true);
        },
        alert: deps.alert ?? ((text) => globalThis.alert?.(text)),
        reload: deps.reload ?? (() => globalThis.location?.reload()),
        download: deps.download ?? ((graph, name) => downloadGraph(graph, name)),
        browserPanelDigest: deps.panelDigest ?? null,
      }),
    };
  });

  // The shell asks before quitting with unsaved changes, so it hears of every change of `dirty`.
  store.subscribe((state, previous) => {
    if (state.dirty !== previous.dirty && backend.desktop && !state.preview) backend.setDirty(state.dirty).catch(ignore);
  });

  return store;
}

/** The shell's answer to an update check as the notice's state; an answer without a version is a failure, not "up to date". */
function updateFound(found: unknown, manual: boolean): UpdateState {
  if (found === null || found === undefined) return { status: 'uptodate', progress: 0, manual };
  const f = found as { version?: unknown; notes?: unknown };
  if (typeof f !== 'object' || typeof f.version !== 'string') throw new Error('the updater named no version');
  return { status: 'available', progress: 0, manual, version: f.version, ...(typeof f.notes === 'string' ? { notes: f.notes } : {}) };
}

function readStorage(storage: KeyValueStorage | null, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function defaultStorage(): KeyValueStorage | null {
  try {
    return (globalThis as { localStorage?: KeyValueStorage }).localStorage ?? null;
  } catch {
    return null;
  }
}
