import { describe, expect, it } from 'vitest';
import { graph, mirror, output, route, source } from '../../testing/graphs';
import type { RoutingGraph } from '../graph';
import { graphText } from '../graphText';
import { setSyncUniverse, targetNode } from './outputs';
import { setAnswerPoll } from './sources';

describe('answering ArtPoll', () => {
  const g = graph({ sources: [source(1, 'art_net'), source(2, 'sacn')] });
  const kindOf = (x: RoutingGraph | null) => x?.sources[0]?.kind;

  it('holds the flag only while off, so a source turned back on writes as before', () => {
    const off = setAnswerPoll(g, 1, false);
    expect(kindOf(off)).toEqual({ kind: 'art_net', port: 6454, answer_poll: false });
    const on = setAnswerPoll(off!, 1, true);
    expect(graphText(on!)).toBe(graphText(g));
  });

  it.each([
    { name: 'already answering', id: 1, on: true },
    { name: 'not an Art-Net source', id: 2, on: false },
    { name: 'no such source', id: 9, on: false },
  ])('changes nothing when $name', ({ id, on }) => {
    expect(setAnswerPoll(g, id, on)).toBeNull();
  });
});

describe('sync universe of an sACN output', () => {
  const g = graph({ outputs: [output(1, 'sacn'), output(2, 'art_net')] });

  it('is placed after the patch and taken out again whole', () => {
    const set = setSyncUniverse(g, 1, 500)!;
    expect(Object.keys(set.outputs[0]!).slice(-2)).toEqual(['patch', 'sync_universe']);
    expect(set.outputs[0]!.sync_universe).toBe(500);
    expect(graphText(setSyncUniverse(set, 1, null)!)).toBe(graphText(g));
  });

  it.each([
    { name: 'an Art-Net output', id: 2, u: 5 },
    { name: 'universe 0', id: 1, u: 0 },
    { name: 'beyond 63999', id: 1, u: 64000 },
    { name: 'not a whole number', id: 1, u: 2.5 },
    { name: 'clearing what is not set', id: 1, u: null },
  ])('is refused for $name', ({ id, u }) => {
    expect(setSyncUniverse(g, id, u)).toBeNull();
  });
});

describe('an Art-Net node picked as target', () => {
  const base = (routes = [route(1, 1, 0)]) => graph({ sources: [source(1, 'art_net')], outputs: [output(1, 'art_net'), output(2, 'sacn')], routes });
  const universes = (g: RoutingGraph | null) => g?.routes.map((r) => [r.out_universe, ...r.mirrors.map((m) => m.out_universe)]);

  it.each([
    { name: 'one node output and one route: the route follows it', routes: [route(1, 1, 0)], node: [0x123], want: [[0x123]] },
    { name: 'a mirror counts as a route target', routes: [route(1, 2, 3, [[1, 0]], [mirror(1, 4)])], node: [9], want: [[3, 9]] },
    { name: 'several node outputs: which one is unclear', routes: [route(1, 1, 0)], node: [1, 2], want: [[0]] },
    { name: 'a node that outputs nothing', routes: [route(1, 1, 0)], node: [], want: [[0]] },
    { name: 'two routes to the output: which one is unclear', routes: [route(1, 1, 0), route(2, 1, 1)], node: [7], want: [[0], [1]] },
    { name: 'routes of other outputs stay', routes: [route(1, 2, 5)], node: [7], want: [[5]] },
  ])('$name', ({ routes, node, want }) => {
    const picked = targetNode(base(routes), 1, '10.0.0.7', node);
    expect(picked?.outputs[0]?.target).toEqual({ unicast: '10.0.0.7' });
    expect(universes(picked)).toEqual(want);
  });

  it('does nothing for an sACN output or when address and universe already match', () => {
    expect(targetNode(base(), 2, '10.0.0.7', [1])).toBeNull();
    const once = targetNode(base(), 1, '10.0.0.7', [4])!;
    expect(targetNode(once, 1, '10.0.0.7', [4])).toBeNull();
    expect(universes(targetNode(once, 1, '10.0.0.8', [4]))).toEqual([[4]]);
  });
});
