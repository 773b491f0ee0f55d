// The view's one store, composed of its parts: the graph and its way to the engine (graphSync), the
// graph edits (editActions), what the screen shows with the monitor subscriptions that follow it
// (selection), the project and the welcome screen's flows (projects), the application's updates
// (updates) and the engine's live reports (liveData). Made by a factory so that every test, and every
// page, gets its own.

import { createStore, type StoreApi } from 'zustand/vanilla';
import type { Backend } from '../backend/backend';
import type { RoutingGraph } from '../model/graph';
import { normalizeGraph } from '../model/normalize';
import { createEditActions } from './editActions';
import { createGraphSync, savedGraph } from './graphSync';
import { createLiveData } from './liveData';
import { createProjects, MANET_KEY } from './projects';
import { downloadGraph } from './projectFiles';
import { loadRecents, type KeyValueStorage } from './recents';
import { createSelection } from './selection';
import { ignore, isJsonObject, type StoreBase } from './slice';
import { initialData, type AppState } from './state';
import { createUpdates } from './updates';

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

export function createAppStore(deps: StoreDeps): AppStore {
  const { backend } = deps;
  const storage = deps.storage === undefined ? defaultStorage() : deps.storage;
  let initStarted = false;

  const store = createStore<AppState>()((set, get) => {
    const base: StoreBase = { get, set, backend, live: () => backend.desktop && !get().preview };
    const selection = createSelection(base);
    const graph = createGraphSync({ ...base, pruneRemovedRoutes: selection.pruneRemovedRoutes });
    const live = createLiveData({ ...base, receiveGraph: graph.receive });
    const updates = createUpdates(base);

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
          if (!isJsonObject(answer)) throw new Error('no graph');
          set({ ...savedGraph(normalizeGraph(answer)), projectPath: null });
          backend
            .listInterfaces()
            .then((interfaces) => {
              if (Array.isArray(interfaces)) set({ interfaces });
            })
            .catch(ignore);
          live.subscribe();
        } catch {
          live.enterPreview();
        }
        updates.scheduleCheck();
      },

      dispose() {
        live.dispose();
        updates.dispose();
      },

      ...graph.actions,
      ...selection.actions,
      ...live.actions,
      ...updates.actions,

      ...createEditActions({
        get,
        set,
        edit: graph.edit,
        afterRemoval: selection.afterRemoval,
        select: selection.actions.select,
        showSource: selection.showSource,
        showOutput: selection.showOutput,
      }),

      ...createProjects({
        ...base,
        storage,
        send: graph.send,
        resetView: selection.resetView,
        confirm: deps.confirm ?? ((text) => globalThis.confirm?.(text) ?? false),
        alert: deps.alert ?? ((text) => globalThis.alert?.(text)),
        reload: deps.reload ?? (() => globalThis.location?.reload()),
        download: deps.download ?? ((g, name) => downloadGraph(g, name)),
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
