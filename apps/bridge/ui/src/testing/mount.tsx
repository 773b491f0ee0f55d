// Screens mounted in a test's document (happy-dom), each on the store it is given.

import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { AppStoreProvider } from '../app/storeContext';
import type { Backend } from '../backend/backend';
import { createBackend } from '../backend/backend';
import type { AppStore } from '../store/store';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const roots: Root[] = [];

/** Mounts the screen on the store in a fresh element of the document. */
export function mount(store: AppStore, screen: ReactNode, backend: Backend = createBackend(null)): HTMLElement {
  const host = document.body.appendChild(document.createElement('div'));
  const root = createRoot(host);
  roots.push(root);
  act(() =>
    root.render(
      <AppStoreProvider store={store} backend={backend}>
        {screen}
      </AppStoreProvider>,
    ),
  );
  return host;
}

/** Unmounts everything mounted (call after each test). */
export function unmountAll(): void {
  for (const root of roots.splice(0)) act(() => root.unmount());
  document.body.innerHTML = '';
}
