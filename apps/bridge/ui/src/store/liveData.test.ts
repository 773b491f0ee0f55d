import { afterEach, describe, expect, it, vi } from 'vitest';
import { threeRouteShow } from '../testing/graphs';
import { fakeShell, settle } from '../testing/fakeShell';
import { startStore, frameText } from '../testing/stores';
import { createBackend } from '../backend/backend';
import { STORE_EVENTS } from '../backend/events';
import { graphText } from '../model/graphText';
import { createAppStore, type AppStore } from './store';
import { sampleGraph } from './preview';

const base = threeRouteShow;


let store: AppStore;
afterEach(() => {
  store?.getState().dispose();
  vi.useRealTimers();
});

async function started(shell = fakeShell(base())) {
  store = await startStore(shell);
  shell.clearCalls();
  return shell;
}

describe('start-up with the shell', () => {
  it('loads the graph as saved, lists interfaces, reads the feature flag and subscribes to the nine events in order', async () => {
    const shell = fakeShell(base());
    store = createAppStore({ backend: shell.backend, storage: { getItem: () => '["/a.plivon", 3]', setItem: () => {} } });
    await store.getState().init();
    await settle();
    const s = store.getState();
    expect(s.graph).toEqual(base());
    expect([s.savedSnapshot, s.dirty, s.screen, s.preview, s.projectPath]).toEqual([graphText(base()), false, 'welcome', false, null]);
    expect(s.interfaces.map((i) => i.name)).toEqual(['eth0']);
    expect(s.manetEnabled).toBe(true);
    expect(s.recentProjects).toEqual(['/a.plivon']);
    expect(shell.subscribed).toEqual([...STORE_EVENTS]);
  });
});

describe('live events', () => {
  it('decodes frames once, on arrival', async () => {
    const shell = await started();
    shell.emit('route:frames', { route: 3, inputs: [frameText(7), frameText(8)], output: frameText(255) });
    shell.emit('source:frames', { id: 2, universes: [[0, frameText(1)], [3, frameText(3)]] });
    shell.emit('output:frames', { id: 1, universes: [[12, frameText(12)]] });
    const s = store.getState();
    expect(s.frames[3]?.inputs.map((f) => [f.length, f[0], f[511]])).toEqual([[512, 7, 7], [512, 8, 8]]);
    expect(s.frames[3]?.output[100]).toBe(255);
    expect(Object.keys(s.sourceFrames[2] ?? {})).toEqual(['0', '3']);
    expect(s.sourceFrames[2]?.[3]?.[0]).toBe(3);
    expect(s.outputFrames[1]?.[12]?.[511]).toBe(12);
  });

  it('merges levels and active inputs per route and replaces stats and universes', async () => {
    const shell = await started();
    const level = (id: number, max: number) => ({ id, out_universe: 0, active_chans: 1, max_level: max });
    shell.emit('route:levels', [level(1, 10), level(2, 20)]);
    shell.emit('route:levels', [level(2, 99)]);
    shell.emit('route:active-source', { route: 1, active: null, reason: 'none' });
    shell.emit('route:active-source', { route: 3, active: 0, reason: 'priority' });
    shell.emit('bridge:universes', [{ universe: 0, present: true, active: 3, level: 9, artnet_target: 0, sacn_target: 0 }]);
    shell.emit('bridge:universes', []);
    const s = store.getState();
    expect(Object.values(s.levels).map((l) => l.max_level)).toEqual([10, 99]);
    expect(s.routeActive).toEqual({ 1: { active: null, reason: 'none' }, 3: { active: 0, reason: 'priority' } });
    expect(s.universes).toEqual([]);
  });

  it('keeps at most 51 discoveries, the newest last', async () => {
    const shell = await started();
    for (let n = 0; n < 60; n++) shell.emit('sources:discovered', { source: 1, wire: n, local: 0, cid: null, priority: null });
    const wires = store.getState().discovered.map((d) => d.wire);
    expect(wires).toHaveLength(51);
    expect([wires[0], wires.at(-1)]).toEqual([9, 59]);
  });

  it('drops a frame event that is not base64 and keeps the previous frames', async () => {
    const shell = await started();
    shell.emit('route:frames', { route: 1, inputs: [frameText(4)], output: frameText(4) });
    shell.emit('route:frames', { route: 1, inputs: ['%%%'], output: frameText(5) });
    expect(store.getState().frames[1]?.output[0]).toBe(4);
  });
});

describe('preview mode', () => {
  it.each([
    { name: 'in a browser without the shell', backend: () => createBackend(null) },
    {
      name: 'when the shell does not answer with a graph',
      backend: () =>
        fakeShell(base(), {
          get_routing_graph: () => {
            throw new Error('AppEngine not ready');
          },
        }).backend,
    },
  ])('$name: works on the sample graph without sending commands', async ({ backend }) => {
    vi.useFakeTimers();
    const b = backend();
    const invoked = vi.fn();
    const spy = new Proxy(b, {
      get(target, key) {
        const value = Reflect.get(target, key);
        return typeof value === 'function' && key !== 'listen' ? (...args: unknown[]) => (invoked(key), value(...args)) : value;
      },
    });
    store = createAppStore({ backend: spy, storage: null });
    await store.getState().init();
    invoked.mockClear();
    const s = store.getState();
    expect(s.preview).toBe(true);
    expect(s.graph).toEqual(sampleGraph());
    expect([s.dirty, s.past.length, s.projectPath]).toEqual([false, 0, null]);
    expect(s.interfaces).toEqual([{ name: 'en0', ipv4: '192.168.1.10', up: true, loopback: false }]);

    s.select('route', 1);
    s.toggleSourceExpanded(1);
    s.toggleOutputExpanded(2);
    s.setBlackout(true);
    s.undo();
    expect(invoked).not.toHaveBeenCalled();

    const st = store.getState();
    expect(st.frames[1]?.inputs).toHaveLength(2);
    expect(Object.keys(st.sourceFrames[1] ?? {})).toHaveLength(32);
    expect(Object.keys(st.outputFrames[2] ?? {})).toEqual(['0', '1']);

    await vi.advanceTimersByTimeAsync(180);
    const level = store.getState().levels[1];
    // tick 1, route 1: sin(0.11 + 1.7) > -0.5, so active
    expect(level).toEqual({ id: 1, out_universe: 0, active_chans: 25, max_level: Math.round(150 + (0.5 * Math.sin(1.33) + 0.5) * 105) });
    expect(Object.keys(store.getState().levels)).toHaveLength(34);
  });
});
