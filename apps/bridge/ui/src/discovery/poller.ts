// Asks the shell for what it has seen, at once and then every two seconds, for as long as a picker
// or list is open. The shell polls Art-Net nodes only while it is being asked, so the view must stop
// asking as soon as nothing shows the answer. The next request waits for the previous answer: a busy
// shell never gets a queue of them.

export const DISCOVERY_PERIOD_MS = 2000;

export interface Timers {
  setTimeout: (fn: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
}

const realTimers: Timers = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** Starts asking; the returned function stops, and nothing is reported after it. */
export function pollDiscovery<T>(
  ask: () => Promise<T>,
  report: (result: { value: T } | { error: unknown }) => void,
  timers: Timers = realTimers,
): () => void {
  let stopped = false;
  let timer: unknown = null;
  const round = () => {
    timer = null;
    ask().then(
      (value) => !stopped && report({ value }),
      (error: unknown) => !stopped && report({ error }),
    ).finally(() => {
      if (!stopped) timer = timers.setTimeout(round, DISCOVERY_PERIOD_MS);
    });
  };
  round();
  return () => {
    stopped = true;
    if (timer !== null) timers.clearTimeout(timer);
    timer = null;
  };
}
