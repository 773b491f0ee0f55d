import { useStore } from 'zustand';
import { loadBackend } from '../backend/backend';
import { createAppStore } from '../store/store';
import type { AppState } from '../store/state';

/**
 * The page's one backend: the mode (desktop or browser) is decided here, once, at load. The debugger
 * window uses it too; a second bridge would take the shell's event entry point away from the first.
 */
export const backend = loadBackend();

/** A build of the page served without the desktop application may name its panel passcode digest. */
const buildPanelDigest = (import.meta.env.VITE_PLIVON_PANEL_DIGEST as string | undefined) ?? null;

export const appStore = createAppStore({ backend, panelDigest: buildPanelDigest });

export function useApp<T>(selector: (state: AppState) => T): T {
  return useStore(appStore, selector);
}
