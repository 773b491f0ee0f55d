import { describe, expect, it } from 'vitest';
import { graph, output, route, source } from '../testing/graphs';
import { routeTitle } from './texts';
import { inputCandidates } from '../editor/RouteInspector';
import { interfaceOptions } from '../editor/Row';

const g = graph({
  sources: [
    { ...source(1, 'art_net', [[0, 0], [9, 4]]), label: 'Desk' },
    { ...source(2, 'manet3'), label: 'Console' },
    { ...source(3, 'sacn', [[1, 0]]), label: 'FOH Desk A' },
  ],
  outputs: [{ ...output(1), label: 'Stage' }],
  routes: [route(1, 1, 12, [[1, 4]]), route(2, 1, 3, [[2, 0], [1, 0], [1, 4]]), route(3, 9, 2, [[7, 1]]), route(4, 1, 5, [[3, 0]]), route(5, 1, 6, [[1, 2]])],
});

describe('route titles', () => {
  it.each([
    // the wire universe of the slot's tap, not the slot: slot 4 of Desk receives Art-Net universe 9
    { id: 1, sep: '·', want: { from: 'Desk·U9', more: 0, to: 'Stage·U12' } },
    { id: 2, sep: ' · ', want: { from: 'Console · U0', more: 2, to: 'Stage·U3' } },
    { id: 3, sep: '·', want: { from: '?·slot 1', more: 0, to: '?·U2' } },
    { id: 4, sep: '·', want: { from: 'FOH Desk A·U1', more: 0, to: 'Stage·U5' } },
    { id: 5, sep: '·', want: { from: 'Desk·slot 2', more: 0, to: 'Stage·U6' } },
  ])('route $id reads $want.from → $want.to', ({ id, sep, want }) => {
    expect(routeTitle(g, g.routes.find((r) => r.id === id)!, sep)).toEqual(want);
  });
});

describe('inputs a route can add', () => {
  it.each([
    { manet: true, want: ['Desk · U0', 'Console · U0', 'FOH Desk A · U1'] },
    { manet: false, want: ['Desk · U0', 'FOH Desk A · U1'] },
  ])('never the pairs it has; MA-Net3 only with the feature on ($manet)', ({ manet, want }) => {
    expect(inputCandidates(g, g.routes[0]!, manet).map((c) => c.label)).toEqual(want);
  });
});

describe('interface menu', () => {
  const listed = [{ name: 'eth0', ipv4: '10.0.0.2' }, { name: 'wlan0', ipv4: null }];
  it.each([
    { current: '', want: ['(any)', 'eth0 · 10.0.0.2', 'wlan0'] },
    { current: 'eth1', want: ['(any)', 'eth0 · 10.0.0.2', 'wlan0', 'eth1'] },
  ])('with "$current" stored offers $want', ({ current, want }) => {
    expect(interfaceOptions(listed, current).map((o) => o.label)).toEqual(want);
  });
});
