import { useEffect } from 'react';
import { useAppStore, useAppStoreApi } from './storeContext';
import { EditorScreen } from '../editor/EditorScreen';
import { DebuggerView } from '../monitor/DebuggerView';
import { WelcomeScreen } from '../welcome/WelcomeScreen';
import { Overlays } from '../welcome/Overlays';
import './app.css';

/** The debugger window loads the same page with "#debugger". */
function isDebuggerPage(): boolean {
  return globalThis.location?.hash === '#debugger';
}

export function App() {
  return isDebuggerPage() ? <DebuggerView /> : <MainView />;
}

/** The main window. The debugger window starts no store: it neither edits nor checks for updates. */
function MainView() {
  const store = useAppStoreApi();
  const screen = useAppStore((s) => s.screen);

  useEffect(() => {
    void store.getState().init();
  }, []);

  return (
    <>
      {screen === 'editor' ? <EditorScreen /> : <WelcomeScreen />}
      <Overlays />
    </>
  );
}
