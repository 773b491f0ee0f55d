// Stores for tests, started the way a page starts its own.

import { createAppStore, type AppStore, type StoreDeps } from '../store/store';
import { settle, type fakeShell } from './fakeShell';

/** A store on the fake shell, started and settled; the test disposes it. */
export async function startStore(shell: ReturnType<typeof fakeShell>, deps: Omit<StoreDeps, 'backend'> = {}): Promise<AppStore> {
  const store = createAppStore({ backend: shell.backend, storage: null, ...deps });
  await store.getState().init();
  await settle();
  return store;
}

/** A 512-channel frame as the shell sends it in frame events: base64 of one repeated value. */
export function frameText(fill: number): string {
  return btoa(String.fromCharCode(...new Array<number>(512).fill(fill)));
}
