// The product name. Tapping it quickly enough opens the hidden panel (fewer taps once MA-Net3 is on).

import { useEffect, useRef } from 'react';
import { useAppStoreApi } from '../app/storeContext';
import { createTapCounter, TAPS_TO_OPEN, TAPS_TO_OPEN_WHEN_ON, type TapCounter } from './tapCounter';

export function Wordmark({ className }: { className?: string }) {
  const store = useAppStoreApi();
  const counter = useRef<TapCounter | null>(null);
  useEffect(() => () => counter.current?.dispose(), []);
  const tap = () => {
    counter.current ??= createTapCounter(
      () => (store.getState().manetEnabled ? TAPS_TO_OPEN_WHEN_ON : TAPS_TO_OPEN),
      () => store.getState().openSecretPanel(),
    );
    counter.current.tap();
  };
  return (
    <span className={className ? `wordmark ${className}` : 'wordmark'} onClick={tap} data-testid="wordmark">
      Plivon
    </span>
  );
}
