import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import { appStore, backend } from './app/appStore';
import { installWindowDrag } from './app/windowDrag';
import { installShortcuts } from './editor/shortcuts';

// The shortcuts work on every screen, so they live as long as the page.
installShortcuts(appStore);
if (backend.desktop) installWindowDrag(backend.startWindowDrag);
// Reachable from the developer console and the browser tests; nothing on the page uses it.
(window as unknown as { __plivonStore: typeof appStore }).__plivonStore = appStore;

createRoot(document.getElementById('root') as HTMLElement).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
