// What the engine reports while it runs (statistics, universes, levels, active inputs, frames,
// discoveries) taken into the store, and the engine's start and stop. Without a shell, a sample graph
// with a level simulation stands in so every view has something to show.

import { STORE_EVENTS, type EventName, type EventPayloads } from '../backend/events';
import type { Unsubscribe } from '../backend/shellChannel';
import { savedGraph } from './graphSync';
import { withActiveSource, withDiscovered, withLevels, withNodeFrames, withRouteFrames } from './live';
import { PREVIEW_INTERFACE, SIMULATION_PERIOD_MS, sampleGraph, simulatedLevel } from './preview';
import { ignore, type StoreBase } from './slice';
import type { LiveActions } from './state';

export interface LiveDataContext extends StoreBase {
  /** Takes a graph the engine reports as changed. */
  receiveGraph: (incoming: unknown) => void;
}

export interface LiveData {
  actions: LiveActions;
  /** Listens to the engine's events, in the order of `STORE_EVENTS`. */
  subscribe: () => void;
  /** Shows the sample graph with simulated levels; no event from a shell is taken any more. */
  enterPreview: () => void;
  /** Stops listening and simulating. */
  dispose: () => void;
}

export function createLiveData(ctx: LiveDataContext): LiveData {
  const { get, set, backend } = ctx;
  let unsubscribers: Unsubscribe[] = [];
  let simulation: ReturnType<typeof setInterval> | null = null;

  const handlers: { [E in (typeof STORE_EVENTS)[number]]: (payload: EventPayloads[E]) => void } = {
    'graph:changed': ctx.receiveGraph,
    'bridge:stats': (p) => set({ stats: p }),
    'bridge:universes': (p) => set({ universes: p }),
    'route:active-source': (p) => set({ routeActive: withActiveSource(get().routeActive, p) }),
    'route:levels': (p) => set({ levels: withLevels(get().levels, p) }),
    'route:frames': (p) => set({ frames: withRouteFrames(get().frames, p) }),
    'source:frames': (p) => set({ sourceFrames: withNodeFrames(get().sourceFrames, p) }),
    'output:frames': (p) => set({ outputFrames: withNodeFrames(get().outputFrames, p) }),
    'sources:discovered': (p) => set({ discovered: withDiscovered(get().discovered, p) }),
  };

  const unsubscribe = () => {
    for (const off of unsubscribers) off();
    unsubscribers = [];
  };

  const stopSimulation = () => {
    if (simulation !== null) clearInterval(simulation);
    simulation = null;
  };

  const startSimulation = () => {
    stopSimulation();
    let t = 0;
    simulation = setInterval(() => {
      t += 1;
      const graph = get().graph;
      if (!graph) return;
      set({ levels: withLevels(get().levels, graph.routes.map((r) => simulatedLevel(r, t))) });
    }, SIMULATION_PERIOD_MS);
  };

  return {
    actions: {
      start() {
        if (ctx.live()) backend.startEngine().catch(ignore);
      },
      stop() {
        if (ctx.live()) backend.stopEngine().catch(ignore);
      },
    },

    subscribe() {
      for (const name of STORE_EVENTS) {
        const handle = handlers[name] as (payload: unknown) => void;
        unsubscribers.push(
          backend.listen(name as EventName, (payload: unknown) => {
            try {
              handle(payload);
            } catch {
              // a malformed payload (bad base64, wrong shape) loses only that event
            }
          }),
        );
      }
    },

    enterPreview() {
      unsubscribe();
      set({ ...savedGraph(sampleGraph()), preview: true, projectPath: null, interfaces: [{ ...PREVIEW_INTERFACE }] });
      startSimulation();
    },

    dispose() {
      stopSimulation();
      unsubscribe();
    },
  };
}
