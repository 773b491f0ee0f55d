import { useEffect, useState } from 'react';
import { useAppStoreApi, useBackend } from '../app/storeContext';
import { errorText } from '../backend/errorText';
import { readDiscovery, type Discovery } from './discovery';
import { pollDiscovery } from './poller';

export interface DiscoveryView {
  /** Null until the first answer. */
  discovery: Discovery | null;
  error: string | null;
}

export const NO_DISCOVERY = 'nodes and senders are listed in the desktop application';

/** What the shell has seen, asked for while `open` only. */
export function useDiscovery(open: boolean): DiscoveryView {
  const store = useAppStoreApi();
  const backend = useBackend();
  const [view, setView] = useState<DiscoveryView>({ discovery: null, error: null });
  useEffect(() => {
    if (!open) return;
    setView({ discovery: null, error: null });
    if (!backend.desktop || store.getState().preview) {
      setView({ discovery: null, error: NO_DISCOVERY });
      return;
    }
    return pollDiscovery(
      () => backend.getDiscovery(),
      (result) =>
        setView((old) =>
          'value' in result
            ? { discovery: readDiscovery(result.value), error: null }
            : { discovery: old.discovery, error: errorText(result.error) },
        ),
    );
  }, [open]);
  return view;
}
