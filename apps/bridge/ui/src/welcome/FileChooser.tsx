// The page's own file chooser for a plain browser; the desktop application asks the shell instead.

import { useEffect, useRef } from 'react';
import { useAppStoreApi } from '../app/storeContext';
import { errorText } from '../backend/errorText';

export function FileChooser() {
  const store = useAppStoreApi();
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (store.getState().fileOpener !== null) return;
    store.getState().registerFileOpener(() => input.current?.click());
    return () => store.getState().registerFileOpener(null);
  }, []);
  const chosen = async (e: React.ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = ''; // choosing the same file again must fire again
    if (!file) return;
    try {
      store.getState().loadProjectText(await file.text(), file.name);
    } catch (err) {
      globalThis.alert?.('Could not open project: ' + errorText(err));
    }
  };
  return <input ref={input} type="file" accept=".plivon,.json,application/json" hidden onChange={(e) => void chosen(e)} data-testid="file-chooser" />;
}
