import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import { AppStoreProvider } from './app/storeContext';
import { installWindowDrag } from './app/windowDrag';
import { loadBackend } from './backend/backend';
import { installShortcuts } from './editor/shortcuts';
import { createAppStore } from './store/store';

// The page's one backend: the mode (desktop or browser) is decided here, once, at load. The debugger
// window uses it too; a second one would take the shell's event entry point away from the first.
const backend = loadBackend();

/** A build of the page served without the desktop application may name its panel passcode digest. */
const buildPanelDigest = (import.meta.env.VITE_PLIVON_PANEL_DIGEST as string | undefined) ?? null;

// The page's store. Screens reach it through the provider; only the code outside React below holds it
// directly: the keyboard shortcuts, and the handle for the developer console and the browser tests.
const store = createAppStore({ backend, panelDigest: buildPanelDigest });

// The shortcuts work on every screen, so they live as long as the page.
installShortcuts(store);
if (backend.desktop) installWindowDrag(backend.startWindowDrag);
// Reachable from the developer console and the browser tests; nothing on the page uses it.
(window as unknown as { __plivonStore: typeof store }).__plivonStore = store;

createRoot(document.getElementById('root') as HTMLElement).render(
  <StrictMode>
    <AppStoreProvider store={store} backend={backend}>
      <App />
    </AppStoreProvider>
  </StrictMode>,
);
