// The application's own updates: the check a few seconds after start-up (or from the menu), the
// download with its progress, and the restart into the new version.

import { errorText } from '../backend/errorText';
import { type Unsubscribe } from '../backend/shellChannel';
import type { StoreBase } from './slice';
import type { UpdateActions, UpdateState } from './state';
import { DOWNLOAD_START, downloadStep } from './updateProgress';

export const UPDATE_CHECK_DELAY_MS = 3500;
export const NO_UPDATE = 'no update available';

export interface Updates {
  actions: UpdateActions;
  /** Checks silently once the page has settled. */
  scheduleCheck: () => void;
  /** Cancels a check not yet started. */
  dispose: () => void;
}

export function createUpdates(ctx: StoreBase): Updates {
  const { get, set, backend } = ctx;
  let timer: ReturnType<typeof setTimeout> | null = null;

  return {
    actions: {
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

      dismissUpdate() {
        set({ update: { status: 'idle', progress: 0, manual: false } });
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
    },
    scheduleCheck() {
      timer = setTimeout(() => {
        timer = null;
        void get().checkUpdates(false);
      }, UPDATE_CHECK_DELAY_MS);
    },
    dispose() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}

/** The shell's answer to an update check as the notice's state; an answer without a version is a failure, not "up to date". */
function updateFound(found: unknown, manual: boolean): UpdateState {
  if (found === null || found === undefined) return { status: 'uptodate', progress: 0, manual };
  const f = found as { version?: unknown; notes?: unknown };
  if (typeof f !== 'object' || typeof f.version !== 'string') throw new Error('the updater named no version');
  return { status: 'available', progress: 0, manual, version: f.version, ...(typeof f.notes === 'string' ? { notes: f.notes } : {}) };
}
