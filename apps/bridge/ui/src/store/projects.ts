// The project being edited and the welcome screen's flows: new, open, recent, save and close, and the
// hidden panel. The shell does the file work in the desktop application; in a plain browser the page
// reads a chosen file and offers downloads itself.

import { errorText } from '../backend/errorText';
import { emptyGraph, type RoutingGraph } from '../model/graph';
import { graphText } from '../model/graphText';
import { normalizeGraph } from '../model/normalize';
import { savedGraph } from './graphSync';
import { BAD_PASSCODE_SETTING, NO_PASSCODE, passcodeMatches, usableDigest } from './passcode';
import { checkProjectText, defaultFileName, downloadName, fileName } from './projectFiles';
import { saveRecents, withRecent, type KeyValueStorage } from './recents';
import { isJsonObject, type StoreBase } from './slice';
import type { ProjectActions } from './state';

export const MANET_KEY = 'plivon.manet';
export const RECENTS_DESKTOP_ONLY = 'Recent files are available in the desktop app.';
export const DISCARD_QUESTION = 'You have unsaved changes. Discard them?';

export interface ProjectContext extends StoreBase {
  storage: KeyValueStorage | null;
  /** Sends an opened project's graph to the shell. */
  send: (graph: RoutingGraph) => void;
  /** Forgets the selection, expansion and frame subscriptions of the project shown before. */
  resetView: (always: boolean) => void;
  /** The page's own yes/no question, used in browser mode. */
  confirm: (text: string) => boolean;
  /** A modal message to the user. */
  alert: (text: string) => void;
  /** Reloads the page (browser mode, after switching MA-Net3). */
  reload: () => void;
  /** Offers a graph as a file download (browser mode). */
  download: (graph: RoutingGraph, name: string) => void;
  /** The expected passcode digest of a page opened outside the desktop application. */
  browserPanelDigest: string | null;
}

export function createProjects(ctx: ProjectContext): ProjectActions {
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
    if (!isJsonObject(d) || !isJsonObject(d.graph)) throw new Error('the application returned no project');
    get().openGraph(normalizeGraph(d.graph), typeof d.path === 'string' ? d.path : null);
  };

  const addRecent = (path: string) => {
    const recentProjects = withRecent(get().recentProjects, path);
    saveRecents(ctx.storage, recentProjects);
    set({ recentProjects });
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
      addRecent(path);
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
    openGraph(opened, path) {
      // a field still holding typed text hands it to the graph it was typed for, not to this one
      (globalThis.document?.activeElement as HTMLElement | null | undefined)?.blur?.();
      const graph = normalizeGraph(opened);
      set({ ...savedGraph(graph), projectPath: path, editNotice: null, screen: 'editor', openedProjects: get().openedProjects + 1 });
      ctx.resetView(false);
      if (backend.desktop && path !== null) addRecent(path);
      ctx.send(graph);
    },

    async discardGuard() {
      if (!get().dirty) return true;
      if (backend.desktop) return backend.confirmDiscard().then((yes) => yes === true, () => false);
      return ctx.confirm(DISCARD_QUESTION);
    },

    registerFileOpener(opener) {
      set({ fileOpener: opener });
    },

    newProject: () =>
      guarded('Could not create a new project: ', async () => {
        if (!(await get().discardGuard())) return;
        const graph = backend.desktop ? await backend.newProject() : emptyGraph();
        if (!isJsonObject(graph)) throw new Error('the application returned no graph');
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
      set({ screen: 'welcome', dirty: false });
      ctx.resetView(true);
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

    async openDebugger() {
      if (!backend.desktop) return;
      try {
        await backend.openDebugger();
      } catch (err) {
        ctx.alert('Could not open the DMX debugger: ' + errorText(err));
      }
    },
  };
}
