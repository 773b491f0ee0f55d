import { afterEach, describe, expect, it } from 'vitest';
import { graph, output, route, source } from '../testing/graphs';
import { fakeShell, settle } from '../testing/fakeShell';
import { startStore } from '../testing/stores';
import { graphText } from '../model/graphText';
import type { RoutingGraph } from '../model/graph';
import type { AppStore } from './store';
import type { ApplyOptions } from './history';

const base = () => graph({ sources: [source(1, 'art_net')], outputs: [output(1)], routes: [route(1, 1, 0)] });
/** A distinct graph per n: the route level carries n. */
const withLevel = (n: number): RoutingGraph => {
  const g = base();
  g.routes[0]!.master = n % 256;
  g.frame_hz = 1000 + n;
  return g;
};

let store: AppStore;
afterEach(() => store?.getState().dispose());

async function started(shell = fakeShell(base())) {
  store = await startStore(shell);
  return shell;
}

type Step = { key?: string; history?: false } | 'commit';

describe('undo entries', () => {
  it.each<{ name: string; steps: Step[]; entries: number }>([
    { name: 'two slider moves with one key make one entry', steps: [{ key: 'route-master-1' }, { key: 'route-master-1' }], entries: 1 },
    { name: 'a change without key in between starts a new entry', steps: [{ key: 'a' }, {}, { key: 'a' }], entries: 3 },
    { name: 'commitHistory after the first move', steps: [{ key: 'a' }, 'commit', { key: 'a' }], entries: 2 },
    { name: 'another key starts a new entry', steps: [{ key: 'a' }, { key: 'b' }, { key: 'b' }], entries: 2 },
    { name: 'changes without key each get one', steps: [{}, {}, {}], entries: 3 },
    { name: 'a change outside history adds none and ends the run', steps: [{ key: 'a' }, { history: false }, { key: 'a' }], entries: 2 },
  ])('$name', async ({ steps, entries }) => {
    await started();
    steps.forEach((step, n) => {
      if (step === 'commit') return store.getState().commitHistory();
      const options: ApplyOptions = {};
      if (step.key !== undefined) options.coalesce = step.key;
      if (step.history === false) options.history = false;
      store.getState().apply(withLevel(n + 1), options);
    });
    expect(store.getState().past).toHaveLength(entries);
  });

  it('keeps the latest 200 graphs', async () => {
    await started();
    for (let n = 1; n <= 201; n++) store.getState().apply(withLevel(n));
    const s = store.getState();
    expect(s.past).toHaveLength(200);
    // the loaded graph was the oldest entry and is gone; the first change is now the oldest
    expect(s.past[0]).toEqual(withLevel(1));
    for (let n = 0; n < 200; n++) store.getState().undo();
    expect(store.getState().graph).toEqual(withLevel(1));
    store.getState().undo();
    expect(store.getState().graph).toEqual(withLevel(1));
    expect(store.getState().future).toHaveLength(200);
  });

  it('undo and redo walk the history, send each graph and end a coalescing run', async () => {
    const shell = await started();
    const s = store.getState();
    s.apply(withLevel(1), { coalesce: 'a' });
    s.apply(withLevel(2));
    s.undo();
    expect(store.getState().graph).toEqual(withLevel(1));
    s.undo();
    expect(store.getState().graph).toEqual(base());
    s.redo();
    expect(store.getState().graph).toEqual(withLevel(1));
    expect(store.getState().coalesceKey).toBeNull();
    s.apply(withLevel(3), { coalesce: 'a' });
    expect(store.getState().future).toEqual([]);
    expect(store.getState().past).toEqual([base(), withLevel(1)]);
    await settle();
    expect(shell.argsOf('set_routing_graph').map((a) => (a.graph as RoutingGraph).frame_hz)).toEqual([1001, 1002, 1001, 44, 1001, 1003]);
  });
});

describe('a label typed in several pauses', () => {
  it('is one undo entry until the field is left; the next typing is another', async () => {
    await started();
    for (const label of ['F', 'FOH', 'FOH Desk', 'FOH Desk A']) store.getState().updateSource(1, { label }, { coalesce: 'source-label-1' });
    expect(store.getState().past).toHaveLength(1);
    store.getState().commitHistory();
    store.getState().updateSource(1, { label: 'FOH Desk B' }, { coalesce: 'source-label-1' });
    expect(store.getState().past).toHaveLength(2);
    store.getState().undo();
    expect(store.getState().graph?.sources[0]?.label).toBe('FOH Desk A');
    store.getState().undo();
    expect(store.getState().graph?.sources[0]?.label).toBe(base().sources[0]?.label);
  });
});

describe('dirty tracking', () => {
  it('follows the text of the graph against the saved one, and tells the shell on every change', async () => {
    const shell = await started();
    const s = store.getState();
    s.setBlackout(true);
    expect(store.getState().dirty).toBe(true);
    s.setBlackout(false); // edited back by hand
    expect(store.getState().dirty).toBe(false);
    s.setBlackout(true);
    s.setGrandMaster(10);
    s.undo();
    s.undo(); // back to the loaded graph
    expect(store.getState().dirty).toBe(false);
    s.redo();
    expect(store.getState().dirty).toBe(true);
    await settle();
    expect(shell.argsOf('set_dirty')).toEqual([{ dirty: true }, { dirty: false }, { dirty: true }, { dirty: false }, { dirty: true }]);
  });

  it('compares by text, so the same content with keys in another order counts as a change', async () => {
    await started();
    const reordered = JSON.parse(graphText(base())) as RoutingGraph;
    const { version, ...rest } = reordered;
    store.getState().apply({ ...rest, version } as RoutingGraph);
    expect(store.getState().dirty).toBe(true);
    store.getState().apply(base());
    expect(store.getState().dirty).toBe(false);
  });
});

describe('node positions', () => {
  it('drag positions are transient; committing stores them as one undo entry', async () => {
    await started();
    const s = store.getState();
    s.setDragPositions([{ id: 's1', x: 10, y: 20 }, { id: 'm1', x: 30, y: 40 }]);
    expect(store.getState().draggingPos).toEqual({ s1: [10, 20], m1: [30, 40] });
    expect(store.getState().past).toHaveLength(0);
    s.commitNodePositions([{ id: 's1', x: 12, y: 22 }, { id: 'm1', x: 30, y: 40 }]);
    const after = store.getState();
    expect(after.graph?.view).toEqual({ m1: [30, 40], s1: [12, 22] });
    expect([after.past.length, after.dirty, after.draggingPos]).toEqual([1, true, {}]);
  });
});
