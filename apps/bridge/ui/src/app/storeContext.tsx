// How screens reach the store and the shell: through a provider at the root of each page, so a test
// can mount any screen on a store of its own.

import { createContext, useContext, type ReactNode } from 'react';
import { useStore } from 'zustand';
import type { Backend } from '../backend/backend';
import type { AppStore } from '../store/store';
import type { AppState } from '../store/state';

interface PageContext {
  store: AppStore;
  backend: Backend;
}

const Context = createContext<PageContext | null>(null);

export function AppStoreProvider({ store, backend, children }: PageContext & { children: ReactNode }) {
  return <Context.Provider value={{ store, backend }}>{children}</Context.Provider>;
}

function usePage(): PageContext {
  const page = useContext(Context);
  if (page === null) throw new Error('a screen was mounted outside AppStoreProvider');
  return page;
}

/** The selected part of the state; the component renders again when it changes. */
export function useAppStore<T>(selector: (state: AppState) => T): T {
  return useStore(usePage().store, selector);
}

/** The store itself, for actions and reads in event handlers (no re-render on changes). */
export function useAppStoreApi(): AppStore {
  return usePage().store;
}

/** The page's one connection to the shell. */
export function useBackend(): Backend {
  return usePage().backend;
}
