// Store actions around the editor: project files, the update installation and the hidden panel.
// The shell does the file work in the desktop application; in a plain browser the page reads a chosen
// file and offers downloads itself.

import type { Backend } from '../backend/backend';
import { errorText } from '../backend/bridge';
import type { Unsubscribe } from '../backend/bridge';
import { emptyGraph, type RoutingGraph } from '../model/graph';
import { graphText } from '../model/graphText';
import { normalizeGraph } from '../model/normalize';
import { BAD_PASSCODE_SETTING, NO_PASSCODE, passcodeMatches, usableDigest } from './passcode';
import { checkProjectText, defaultFileName, downloadName, fileName } from './projectFiles';
import { saveRecents, type KeyValueStorage } from './recents';
import type { AppState, ProjectActions, StoreData } from './state';
import { DOWNLOAD_START, downloadStep } from './updateProgress';

export const MANET_KEY = 'plivon.manet';
export const RECENTS_DESKTOP_ONLY = 'Recent files are available in the desktop app.';
export const NO_UPDATE = 'no update available';

export interface ProjectContext {
  get: () => AppState;
  set: (patch: Partial<StoreData>) => void;
  backend: Backend;
  storage: KeyValueStorage | null;
  addRecent: (path: string) => void;
  /** Shows the welcome screen; the editor's selection, expansion and frame subscriptions end. */
  leaveEditor: () => void;
  /** A modal message to the user. */
  alert: (text: string) => void;
  /** Reloads the page (browser mode, after switching MA-Net3). */
  reload: () => void;
  /** Offers a graph as a file download (browser mode). */
  download: (graph: RoutingGraph, name: string) => void;
  /** The expected passcode digest of a page opened outside the desktop application. */
  browserPanelDigest: string | null;
}

const isObject = (v: unknown): boolean => v !== null && typeof v === 'object' && !Array.isArray(v);

export function createProjectActions(ctx: ProjectContext): ProjectActions {
  const { get, set, backend } = ctx;

  /** Runs a project flow; any failure becomes one message and leaves the current project as it was. */
  const guarded = async (prefix: string, flow: () => Promise<void>) => {
    try {
      await flow();
    } catch (err) {
      ctx.alert(prefix + errorText(err));
    }
  };

  /** A shell answer {path, graph} opened as the current project. */
  const openDoc = (doc: unknown) => {
    const d = doc as { path?: unknown; graph?: unknown };
    if (!isObject(d) || !isObject(d.graph)) throw new Error('the application returned no project');
    get().openGraph(normalizeGraph(d.graph), typeof d.path === 'string' ? d.path : null);
  };

  const markSaved = (graph: RoutingGraph, path: string | null) => {
    set({ projectPath: path, savedSnapshot: graphText(graph), dirty: false });
  };

  /** Desktop: asks the shell where to save; null when the user cancelled. */
  const saveAs = async (): Promise<string | null> => {
    const path = await backend.saveProjectAs(defaultFileName(get().projectPath));
    return typeof path === 'string' ? path : null;
  };

  const save = (always: boolean) =>
    guarded('Could not save project: ', async () => {
      const graph = get().graph;
      if (!graph) return;
      if (!backend.desktop) {
        const name = downloadName(defaultFileName(get().projectPath));
        ctx.download(graph, name);
        markSaved(graph, always ? name : get().projectPath);
        return;
      }
      const known = get().projectPath;
      let path: string | null;
      if (!always && known !== null) {
        await backend.saveProject(known);
        path = known;
      } else {
        path = await saveAs();
        if (path === null) return;
      }
      // the shell wrote the graph it holds, which is the last one this view sent
      markSaved(get().graph ?? graph, path);
      ctx.addRecent(path);
    });

  /** The expected digest; a missing or malformed setting fails with the reason (the shell names the file). */
  const expectedDigest = async (): Promise<string> => {
    const expected: unknown = backend.desktop ? await backend.getPanelDigest() : ctx.browserPanelDigest;
    if (expected === null || expected === undefined) throw new Error(NO_PASSCODE);
    const digest = usableDigest(expected);
    if (digest === null) throw new Error(BAD_PASSCODE_SETTING);
    return digest;
  };

  return {
    newProject: () =>
      guarded('Could not create a new project: ', async () => {
        if (!(await get().discardGuard())) return;
        const graph = backend.desktop ? await backend.newProject() : emptyGraph();
        if (!isObject(graph)) throw new Error('the application returned no graph');
        get().openGraph(normalizeGraph(graph), null);
      }),

    openProject: () =>
      guarded('Could not open project: ', async () => {
        if (!(await get().discardGuard())) return;
        if (!backend.desktop) {
          get().fileOpener?.();
          return;
        }
        const doc = await backend.openProject();
        if (doc === null) return;
        openDoc(doc);
      }),

    async openRecent(path) {
      if (!backend.desktop) {
        ctx.alert(RECENTS_DESKTOP_ONLY);
        return;
      }
      if (!(await get().discardGuard())) return;
      try {
        openDoc(await backend.openProjectPath(path));
      } catch (err) {
        const recentProjects = get().recentProjects.filter((p) => p !== path);
        saveRecents(ctx.storage, recentProjects);
        set({ recentProjects });
        ctx.alert('Could not open ' + fileName(path) + ': ' + errorText(err));
      }
    },

    async closeProject() {
      if (!(await get().discardGuard())) return;
      ctx.leaveEditor();
    },

    loadProjectText(text, name) {
      const checked = checkProjectText(text);
      if (!checked.ok) {
        ctx.alert('Could not open project: ' + checked.reason);
        return;
      }
      get().openGraph(normalizeGraph(checked.value), name);
    },

    saveProjectFile: () => save(false),
    saveProjectAsFile: () => save(true),

    openSecretPanel() {
      set({ panel: get().manetEnabled ? 'unlocked' : 'locked' });
    },

    async submitPasscode(text) {
      const matched = await passcodeMatches(text, await expectedDigest());
      if (matched && get().panel !== 'closed') set({ panel: 'unlocked' });
      return matched;
    },

    closePanel() {
      set({ panel: 'closed' });
    },

    async applyManet(on) {
      if (!backend.desktop) {
        try {
          ctx.storage?.setItem(MANET_KEY, on ? '1' : '0');
        } catch {
          ctx.alert('Could not store the MA-Net3 setting in this browser.');
          return;
        }
        ctx.reload();
        return;
      }
      try {
        // on success the application restarts and this page goes away
        await backend.setManetEnabled(on);
      } catch (err) {
        ctx.alert('Could not switch MA-Net3: ' + errorText(err));
      }
    },

    async installUpdate() {
      const current = get().update;
      if (current.status !== 'available') return;
      const { manual, version, notes } = current;
      const kept = { manual, ...(version !== undefined ? { version } : {}), ...(notes !== undefined ? { notes } : {}) };
      let download = DOWNLOAD_START;
      set({ update: { ...kept, status: 'downloading', progress: 0 } });
      let off: Unsubscribe = () => {};
      try {
        if (!backend.desktop) throw new Error(NO_UPDATE);
        off = backend.listen('updater:progress', (event) => {
          download = downloadStep(download, event);
          if (get().update.status === 'downloading') set({ update: { ...get().update, progress: download.progress } });
        });
        await backend.installUpdate();
        set({ update: { ...kept, status: 'ready', progress: 100 } });
      } catch (err) {
        // the installation was the user's own request: its failure shows until dismissed
        set({ update: { ...kept, manual: true, status: 'error', progress: 0, error: errorText(err) } });
      } finally {
        off();
      }
    },

    async openDebugger() {
      if (!backend.desktop) return;
      try {
        await backend.openDebugger();
      } catch (err) {
        ctx.alert('Could not open the DMX debugger: ' + errorText(err));
      }
    },

    async restartForUpdate() {
      try {
        await backend.allowQuit();
      } catch {
        // the restart below asks nothing more of the user
      }
      try {
        // answers only when the restart failed
        await backend.restartApp();
      } catch (err) {
        set({ update: { ...get().update, status: 'error', manual: true, error: errorText(err) } });
      }
    },
  };
}
