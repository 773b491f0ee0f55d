import { useStore } from 'zustand';
import { loadBackend } from '../backend/backend';
import { createAppStore } from '../store/store';
import type { AppState } from '../store/state';

/** The page's store; the mode (desktop or browser) is decided here, once, at load. */
export const appStore = createAppStore({ backend: loadBackend() });

export function useApp<T>(selector: (state: AppState) => T): T {
  return useStore(appStore, selector);
}
