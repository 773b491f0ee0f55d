import { describe, expect, it } from 'vitest';
import { graph, mirror, output, route, source } from '../../testing/graphs';
import type { Route, RoutingGraph } from '../graph';
import { removeOutput, toggleOutputUniverse } from './outputs';
import { overrideAfterMove, overrideAfterRemove } from './override';
import {
  addRoute,
  addRouteInput,
  moveRouteInput,
  removeRouteInput,
  removeRouteOutput,
  routeTargets,
  setModifiers,
  setRouteOutputEnabled,
  setRouteOutputUniverse,
} from './routes';

const r = (g: RoutingGraph | null, id = 1): Route | undefined => g?.routes.find((x) => x.id === id);

describe('the pinned input follows its input', () => {
  it.each([
    // pinned, removed, result
    [2, 0, 1],
    [2, 2, null],
    [2, 3, 2],
    [null, 0, null],
    [0, 0, null],
  ])('pinned %s, input %s removed -> %s', (pinned, removed, want) => {
    expect(overrideAfterRemove(pinned, removed)).toBe(want);
  });

  it.each([
    // pinned, from, to, result
    [2, 2, 0, 0],
    [2, 0, 3, 1],
    [2, 3, 0, 3],
    [2, 0, 1, 2],
    [2, 3, 2, 3],
    [1, 0, 2, 0],
    [null, 1, 0, null],
  ])('pinned %s, input moved %s -> %s gives %s', (pinned, from, to, want) => {
    expect(overrideAfterMove(pinned, from, to)).toBe(want);
  });

  const four = () => {
    const g = graph({ sources: [source(1, 'art_net')], outputs: [output(1)], routes: [route(1, 1, 0, [[1, 0], [1, 1], [1, 2], [1, 3]])] });
    g.routes[0]!.manual_override = 2;
    return g;
  };
  const pinnedSlot = (g: RoutingGraph | null) => {
    const x = r(g);
    return x?.manual_override == null ? null : x.inputs[x.manual_override]?.local_universe;
  };

  it.each([
    { name: 'remove input 0', edit: (g: RoutingGraph) => removeRouteInput(g, 1, 0), pin: 1, slot: 2 },
    { name: 'remove the pinned input', edit: (g: RoutingGraph) => removeRouteInput(g, 1, 2), pin: null, slot: null },
    { name: 'move the pinned input to 0', edit: (g: RoutingGraph) => moveRouteInput(g, 1, 2, 0), pin: 0, slot: 2 },
    { name: 'move input 0 to 3', edit: (g: RoutingGraph) => moveRouteInput(g, 1, 0, 3), pin: 1, slot: 2 },
  ])('on a route pinned to input 2 of 4: $name', ({ edit, pin, slot }) => {
    const g = edit(four());
    expect(r(g)?.manual_override).toBe(pin);
    expect(pinnedSlot(g)).toBe(slot);
  });
});

describe('route inputs', () => {
  const g = () => graph({ sources: [source(1, 'art_net')], outputs: [output(1)], routes: [route(1, 1, 0, [[1, 0]])] });

  it.each([
    { name: 'the only input is not removed', edit: (x: RoutingGraph) => removeRouteInput(x, 1, 0) },
    { name: 'an index past the end is not removed', edit: (x: RoutingGraph) => removeRouteInput(addRouteInput(x, 1, 1, 1)!, 1, 5) },
    { name: 'an input already there is not added again', edit: (x: RoutingGraph) => addRouteInput(x, 1, 1, 0) },
    { name: 'an unknown route is not changed', edit: (x: RoutingGraph) => addRouteInput(x, 9, 1, 3) },
  ])('$name', ({ edit }) => {
    expect(edit(g())).toBeNull();
  });

  it('a new input has the declared defaults', () => {
    expect(r(addRouteInput(g(), 1, 2, 7))?.inputs[1]).toEqual({
      source: 2,
      local_universe: 7,
      scale: 255,
      honor_priority: false,
      enabled: true,
      solo: false,
    });
  });
});

describe('route targets', () => {
  const g = () =>
    graph({
      sources: [source(1, 'art_net')],
      outputs: [output(1), output(2, 'sacn')],
      routes: [route(1, 1, 0, [[1, 0]], [mirror(2, 5, false), mirror(1, 9)]), route(2, 1, 1), route(3, 2, 7)],
    });

  it('removing target 0 promotes the first mirror and keeps the primary armed flag', () => {
    const base = g();
    base.routes[0]!.output_enabled = false;
    expect(routeTargets(r(removeRouteOutput(base, 1, 0))!)).toEqual([
      { output: 2, out_universe: 5, enabled: false },
      { output: 1, out_universe: 9, enabled: true },
    ]);
    const single = graph({ outputs: [output(1), output(2)], routes: [route(1, 1, 0, [[1, 0]], [mirror(2, 3)])] });
    const promoted = r(removeRouteOutput(single, 1, 0));
    expect([promoted?.output, promoted?.out_universe, promoted?.mirrors]).toEqual([2, 3, []]);
  });

  it.each([
    { name: 'target 0 without mirrors', edit: (x: RoutingGraph) => removeRouteOutput(x, 2, 0) },
    { name: 'a mirror that does not exist', edit: (x: RoutingGraph) => removeRouteOutput(x, 1, 3) },
    { name: 'a universe another route sends on that output', edit: (x: RoutingGraph) => setRouteOutputUniverse(x, 1, 0, 1) },
    { name: 'a universe a mirror of the same route sends', edit: (x: RoutingGraph) => setRouteOutputUniverse(x, 1, 0, 9) },
    { name: 'a universe another route mirrors to', edit: (x: RoutingGraph) => setRouteOutputUniverse(x, 3, 0, 5) },
  ])('does nothing: $name', ({ edit }) => {
    expect(edit(g())).toBeNull();
  });

  it.each([
    { name: 'primary to a free universe', target: 0, universe: 4, want: [4, 5, 9] },
    { name: 'a mirror to a universe used only on another output', target: 2, universe: 7, want: [0, 5, 7] },
    { name: 'a target to its own universe', target: 1, universe: 5, want: [0, 5, 9] },
  ])('setRouteOutputUniverse: $name', ({ target, universe, want }) => {
    expect(routeTargets(r(setRouteOutputUniverse(g(), 1, target, universe))!).map((t) => t.out_universe)).toEqual(want);
  });

  it('setRouteOutputEnabled arms the primary or a mirror', () => {
    expect(r(setRouteOutputEnabled(g(), 1, 0, false))?.output_enabled).toBe(false);
    expect(r(setRouteOutputEnabled(g(), 1, 1, true))?.mirrors[0]?.enabled).toBe(true);
    expect(setRouteOutputEnabled(g(), 1, 3, true)).toBeNull();
  });

  it.each([
    { name: 'a primary target', out: 1, universe: 1, route: 2, target: 0 },
    { name: 'a mirror when no earlier route sends the universe', out: 2, universe: 5, route: 1, target: 1 },
    { name: 'the first route in list order', out: 1, universe: 9, route: 1, target: 2 },
  ])('toggleOutputUniverse flips $name', ({ out, universe, route: id, target }) => {
    const before = routeTargets(r(g(), id)!)[target]!.enabled;
    expect(routeTargets(r(toggleOutputUniverse(g(), out, universe), id)!)[target]!.enabled).toBe(!before);
    expect(toggleOutputUniverse(g(), out, 333)).toBeNull();
  });
});

describe('outputs and routes', () => {
  it('removing an output removes the routes it is the primary of and leaves mirrors to it', () => {
    const g = graph({
      sources: [source(1, 'art_net')],
      outputs: [output(1), output(2)],
      routes: [route(1, 2, 0), route(2, 1, 0, [[1, 0]], [mirror(2, 1)]), route(3, 2, 2)],
    });
    const edit = removeOutput(g, 2);
    expect(edit?.removedRoutes).toEqual([1, 3]);
    expect(edit?.graph.routes.map((x) => x.id)).toEqual([2]);
    expect(r(edit?.graph ?? null, 2)?.mirrors).toEqual([mirror(2, 1)]);
  });

  it('addRoute takes the first tap of the source and the lowest free universe', () => {
    const g = graph({ sources: [source(1, 'art_net', [[0, 6], [0, 2]])], outputs: [output(1)], routes: [route(4, 1, 0)] });
    const added = r(addRoute(g, 1, 1), 5);
    expect([added?.inputs[0]?.local_universe, added?.out_universe]).toEqual([6, 1]);
  });

  it('setModifiers fills the defaults for the fields not given', () => {
    const g = graph({ outputs: [output(1)], routes: [route(1, 1, 0)] });
    expect(r(setModifiers(g, 1, { limit: 200 }))?.modifiers).toEqual({ invert: false, limit: 200, range_from: 1, range_to: 512 });
  });
});
