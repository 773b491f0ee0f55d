import { afterEach, describe, expect, it, vi } from 'vitest';
import { threeRouteShow } from '../testing/graphs';
import { fakeShell, settle } from '../testing/fakeShell';
import { startStore, frameText } from '../testing/stores';
import type { AppStore } from './store';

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

describe('monitor subscriptions follow selection and expansion', () => {
  it('asks for the frames of expanded routes plus the selected route', async () => {
    const shell = await started();
    const s = store.getState();
    s.toggleExpanded(2);
    s.select('route', 1);
    s.select('source', 1); // a source selected alone is not monitored
    s.select('route', 2); // already expanded
    s.toggleExpanded(2);
    s.select(null);
    await settle();
    expect(shell.argsOf('set_route_dmx')).toEqual([
      { routes: [2] },
      { routes: [2, 1] },
      { routes: [2] },
      { routes: [2] },
      { routes: [2] },
      { routes: [] },
    ]);
  });

  it('sends the whole set of expanded sources and outputs', async () => {
    const shell = await started();
    const s = store.getState();
    s.toggleSourceExpanded(2);
    s.toggleSourceExpanded(1);
    s.toggleSourceExpanded(2);
    s.toggleOutputExpanded(1);
    await settle();
    expect(shell.argsOf('set_source_dmx')).toEqual([{ sources: [2] }, { sources: [2, 1] }, { sources: [1] }]);
    expect(shell.argsOf('set_output_dmx')).toEqual([{ outputs: [1] }]);
  });

  it('removing a route drops it from the monitor, the expanded set and the selection', async () => {
    const shell = await started();
    const s = store.getState();
    s.toggleExpanded(1);
    s.toggleExpanded(3);
    s.select('route', 1);
    shell.emit('route:frames', { route: 1, inputs: [frameText(1)], output: frameText(2) });
    shell.clearCalls();
    s.removeRoute(1);
    await settle();
    const after = store.getState();
    expect([...after.expandedRoutes]).toEqual([3]);
    expect(after.selection).toEqual({ kind: null, id: null });
    expect(after.frames[1]).toBeUndefined();
    expect(shell.argsOf('set_route_dmx')).toEqual([{ routes: [3] }]);
  });

  it('a new source is selected, expanded and monitored', async () => {
    const shell = await started();
    store.getState().toggleSourceExpanded(1);
    shell.clearCalls();
    store.getState().addSource('manet3');
    await settle();
    const s = store.getState();
    expect(s.selection).toEqual({ kind: 'source', id: 3 });
    expect(shell.argsOf('set_source_dmx')).toEqual([{ sources: [1, 3] }]);
    expect(shell.argsOf('set_routing_graph')).toHaveLength(1);
  });

  it('removing the only tap feeding a selected single-input route removes the route and clears the selection', async () => {
    await started();
    const s = store.getState();
    s.select('route', 2);
    s.toggleExpanded(2);
    s.removeSourceUniverse(1, 1);
    const after = store.getState();
    expect(after.graph?.routes.map((r) => r.id)).toEqual([1, 3]);
    expect(after.selection.kind).toBeNull();
    expect(after.expandedRoutes.has(2)).toBe(false);
    expect(after.past).toHaveLength(1);
  });
});

describe('zoomed out too far to read, frames are asked only for the strips drawn', () => {
  it('drops the expanded nodes but the selected one, and asks for them all again when zoomed in', async () => {
    const shell = await started();
    const s = store.getState();
    s.toggleExpanded(2);
    s.toggleExpanded(3);
    s.toggleSourceExpanded(1);
    s.toggleOutputExpanded(1);
    s.select('route', 3);
    shell.clearCalls();
    s.setCanvasZoomedOut(true);
    s.setCanvasZoomedOut(true); // no change, nothing sent
    s.select('source', 1);
    s.setCanvasZoomedOut(false);
    await settle();
    expect(shell.argsOf('set_route_dmx')).toEqual([{ routes: [3] }, { routes: [] }, { routes: [2, 3] }]);
    expect(shell.argsOf('set_source_dmx')).toEqual([{ sources: [] }, { sources: [1] }, { sources: [1] }]);
    expect(shell.argsOf('set_output_dmx')).toEqual([{ outputs: [] }, { outputs: [] }, { outputs: [1] }]);
  });

  it('sends nothing when nothing is expanded', async () => {
    const shell = await started();
    store.getState().setCanvasZoomedOut(true);
    store.getState().setCanvasZoomedOut(false);
    await settle();
    expect([shell.argsOf('set_route_dmx'), shell.argsOf('set_source_dmx'), shell.argsOf('set_output_dmx')]).toEqual([[], [], []]);
  });
});
