import { afterEach, describe, expect, it } from 'vitest';
import { graph, output, route, source } from '../testing/graphs';
import { fakeShell, settle } from '../testing/fakeShell';
import { startStore } from '../testing/stores';
import { graphText } from '../model/graphText';
import type { RoutingGraph } from '../model/graph';
import type { AppStore } from './store';

const base = () => graph({ sources: [source(1, 'art_net')], outputs: [output(1)], routes: [route(1, 1, 0)] });

let store: AppStore;
afterEach(() => store?.getState().dispose());

async function started(shell = fakeShell(base())) {
  store = await startStore(shell);
  return shell;
}

describe('a graph the shell refuses', () => {
  it('is replaced by the shell\'s graph with its reason shown; no undo entry and no unsaved mark remain', async () => {
    const shell = fakeShell(base(), {
      set_routing_graph: () => {
        throw new Error('route 1: output 9 does not exist');
      },
    });
    await started(shell);
    store.getState().removeOutput(1);
    expect(store.getState().graph?.outputs).toEqual([]);
    expect(store.getState().dirty).toBe(true);
    await settle();
    const s = store.getState();
    expect(s.graph).toEqual(base());
    expect(s.past).toHaveLength(0);
    expect(s.dirty).toBe(false);
    expect(s.editNotice).toBe('Not applied: route 1: output 9 does not exist');
    store.getState().setBlackout(true);
    expect(store.getState().editNotice).toBeNull();
  });

  it('keeps the unsaved mark when the kept graph still differs from the saved file', async () => {
    let refuse = false;
    const shell = fakeShell(base(), {
      set_routing_graph: () => {
        if (refuse) throw new Error('refused');
        return null;
      },
    });
    await started(shell);
    store.getState().setBlackout(true);
    shell.setShellGraph(JSON.parse(graphText(store.getState().graph!)));
    await settle();
    refuse = true;
    store.getState().setGrandMaster(10);
    await settle();
    const s = store.getState();
    expect(s.graph?.master).toMatchObject({ blackout: true, level: 255 });
    expect(s.past).toHaveLength(1);
    expect(s.dirty).toBe(true);
  });

  it('stays as edited when the shell\'s graph cannot be fetched either', async () => {
    let fail = false;
    const shell = fakeShell(base(), {
      set_routing_graph: () => {
        throw new Error('refused');
      },
      get_routing_graph: () => {
        if (fail) throw new Error('gone');
        return base();
      },
    });
    await started(shell);
    fail = true;
    store.getState().setBlackout(true);
    await settle();
    expect(store.getState().graph?.master.blackout).toBe(true);
  });
});

describe('graph changes announced by the engine', () => {
  const tapped = () => {
    const g = base();
    g.sources[0]!.universe_map.push({ wire: 9, local: 1, enabled: true });
    return g;
  };

  it.each([
    { name: 'the same graph changes nothing', edit: false, incoming: base, graph: base(), dirty: false, saved: base() },
    { name: 'a new graph while clean is taken as saved', edit: false, incoming: tapped, graph: tapped(), dirty: false, saved: tapped() },
    {
      name: 'a new graph while dirty replaces only the graph',
      edit: true,
      incoming: tapped,
      graph: tapped(),
      dirty: true,
      saved: base(),
    },
    { name: 'a graph equal to the saved one while dirty clears dirty', edit: true, incoming: base, graph: base(), dirty: false, saved: base() },
  ])('$name', async ({ edit, incoming, graph: want, dirty, saved }) => {
    const shell = await started();
    if (edit) {
      store.getState().setBlackout(true);
      // the engine reports the edit before announcing a change of its own
      shell.emit('graph:changed', shell.argsOf('set_routing_graph').at(-1)?.graph);
    }
    const past = store.getState().past;
    const before = store.getState();
    shell.emit('graph:changed', JSON.parse(graphText(incoming())));
    const s = store.getState();
    expect(s.graph).toEqual(want);
    expect(s.dirty).toBe(dirty);
    expect(s.savedSnapshot).toBe(graphText(saved));
    expect(s.past).toBe(past);
    if (!edit && graphText(want) === graphText(base())) expect(s).toBe(before);
  });
});

describe('reports of the view\'s own graphs', () => {
  it('an out-of-date report during a slider drag does not move the graph back', async () => {
    const shell = await started();
    const s = store.getState();
    for (const level of [200, 150, 100]) s.updateRoute(1, { master: level }, { coalesce: 'route-master-1' });
    const sent = shell.argsOf('set_routing_graph').map((a) => JSON.parse(JSON.stringify(a.graph)) as RoutingGraph);
    shell.emit('graph:changed', sent[0]);
    expect(store.getState().graph?.routes[0]?.master).toBe(100);
    shell.emit('graph:changed', sent[2]);
    expect(store.getState().graph?.routes[0]?.master).toBe(100);
    // a later change of the engine's own is taken again
    const discovered = structuredClone(sent[2]!);
    discovered.sources[0]!.universe_map.push({ wire: 5, local: 1, enabled: true });
    shell.emit('graph:changed', discovered);
    expect(store.getState().graph?.sources[0]?.universe_map).toHaveLength(2);
    expect(store.getState().past).toHaveLength(1);
  });
});

describe('reports that are not echoes while a sent graph is on its way', () => {
  const discoveredOn = (g: RoutingGraph) => {
    const d = structuredClone(g);
    d.sources[0]!.universe_map.push({ wire: 7, local: 3, enabled: true });
    return d;
  };
  const sentGraphs = (shell: ReturnType<typeof fakeShell>) =>
    shell.argsOf('set_routing_graph').map((a) => JSON.parse(JSON.stringify(a.graph)) as RoutingGraph);

  it('a discovery built on the older graph neither replaces the edit nor its saved state', async () => {
    const shell = await started();
    store.getState().setBlackout(true);
    shell.emit('graph:changed', discoveredOn(base()));
    expect(store.getState().graph?.master.blackout).toBe(true);
    expect([store.getState().dirty, store.getState().savedSnapshot]).toEqual([true, graphText(base())]);
    // the next edit is built on the edited graph, not on the report
    store.getState().updateRoute(1, { master: 9 });
    expect(store.getState().graph?.master.blackout).toBe(true);
    // once the engine has the latest graph, its own changes are taken again
    shell.emit('graph:changed', sentGraphs(shell).at(-1));
    const later = discoveredOn(store.getState().graph!);
    shell.emit('graph:changed', later);
    expect(store.getState().graph).toEqual(later);
  });

  it('the two echoes of an opened project do not mark a quick edit as saved', async () => {
    const shell = await started();
    const opened = graph({ sources: [source(1, 'sacn')], outputs: [output(1)], routes: [route(1, 1, 4)] });
    store.getState().openGraph(opened, '/shows/a.plivon');
    store.getState().setBlackout(true);
    // the shell's own apply of the file, then the view's re-send
    shell.emit('graph:changed', JSON.parse(graphText(opened)));
    shell.emit('graph:changed', JSON.parse(graphText(opened)));
    const s = store.getState();
    expect(s.graph?.master.blackout).toBe(true);
    expect(s.dirty).toBe(true);
    expect(s.savedSnapshot).toBe(graphText(opened));
  });
});

describe('graphs opened from outside', () => {
  it('are normalised, so a file without mirrors can be edited', async () => {
    await started();
    const loose = JSON.parse(graphText(base())) as Record<string, unknown> & { routes: Record<string, unknown>[] };
    delete loose.routes[0]!.mirrors;
    delete loose.routes[0]!.modifiers;
    store.getState().openGraph(loose as unknown as RoutingGraph, 'show.json');
    expect(store.getState().graph).toEqual(base());
    store.getState().addRouteOutput(1, 1);
    expect(store.getState().graph?.routes[0]?.mirrors).toEqual([{ output: 1, out_universe: 1, enabled: true }]);
  });
});

describe('a route removed by replacing the whole graph', () => {
  const twoRoutes = () => graph({ sources: [source(1, 'art_net')], outputs: [output(1)], routes: [route(1, 1, 0), route(2, 1, 1)] });

  it.each([
    {
      name: 'undo of its creation',
      remove: () => {
        store.getState().addRouteFull(1, 0, 1);
        prepare(3);
        store.getState().undo();
      },
      id: 3,
    },
    {
      name: 'redo of its removal',
      remove: () => {
        store.getState().removeRoute(2);
        store.getState().undo();
        prepare(2);
        store.getState().redo();
      },
      id: 2,
    },
    {
      name: 'an engine report without it',
      remove: (shell: ReturnType<typeof fakeShell>) => {
        prepare(2);
        shell.emit('graph:changed', JSON.parse(graphText({ ...twoRoutes(), routes: [route(1, 1, 0)] })));
      },
      id: 2,
    },
  ])('is unselected, collapsed and unsubscribed after $name', async ({ remove, id }) => {
    const shell = await started(fakeShell(twoRoutes()));
    remove(shell);
    await settle();
    const s = store.getState();
    expect(s.selection).toEqual({ kind: null, id: null });
    expect(s.expandedRoutes.has(id)).toBe(false);
    expect(s.frames[id]).toBeUndefined();
    expect(shell.argsOf('set_route_dmx').at(-1)).toEqual({ routes: [] });
  });

  it('is forgotten after a refused graph is answered by the shell\'s graph', async () => {
    const shell = fakeShell(twoRoutes(), {
      set_routing_graph: (args) => {
        if ((args.graph as RoutingGraph).routes.length > 2) throw new Error('refused');
        return null;
      },
    });
    await started(shell);
    store.getState().addRouteFull(1, 0, 1);
    prepare(3);
    await settle();
    await settle();
    expect(store.getState().graph?.routes.map((r) => r.id)).toEqual([1, 2]);
    expect(store.getState().selection).toEqual({ kind: null, id: null });
    expect(store.getState().expandedRoutes.has(3)).toBe(false);
  });

  /** Selects, expands and gives frames to the route, as the canvas would. */
  function prepare(id: number) {
    store.getState().select('route', id);
    store.getState().toggleExpanded(id);
    store.setState({ frames: { ...store.getState().frames, [id]: { inputs: [], output: new Uint8Array(512) } } });
  }
});
