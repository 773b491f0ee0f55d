// Counts taps on the wordmark: enough taps, each within the window of the previous one, open the panel.

export const TAP_WINDOW_MS = 1500;
export const TAPS_TO_OPEN = 6;
/** Once the feature is on, the panel is easier to reach again. */
export const TAPS_TO_OPEN_WHEN_ON = 3;

export interface TapCounter {
  tap(): void;
  dispose(): void;
}

export function createTapCounter(needed: () => number, open: () => void): TapCounter {
  let count = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const stop = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return {
    tap() {
      count += 1;
      stop();
      if (count >= needed()) {
        count = 0;
        open();
        return;
      }
      timer = setTimeout(() => {
        timer = null;
        count = 0;
      }, TAP_WINDOW_MS);
    },
    dispose: stop,
  };
}
