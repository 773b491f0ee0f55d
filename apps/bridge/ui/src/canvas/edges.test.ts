import { describe, expect, it } from 'vitest';
import { mirror, route } from '../testing/graphs';
import { buildEdges, edgeLook, type EdgeContext } from './edges';

const r = (() => {
  const x = route(4, 2, 7, [[1, 3], [2, 0]], [mirror(3, 1)]);
  x.inputs[1]!.enabled = false;
  return x;
})();

const ctx = (over: Partial<EdgeContext> = {}): EdgeContext => ({ selectedRoute: null, levels: {}, routeActive: {}, ...over });
const level = (max_level: number) => ({ 4: { id: 4, out_universe: 7, active_chans: 10, max_level } });

describe('edges of a route', () => {
  it('one per input from the source slot, one per target to the output universe', () => {
    expect(buildEdges([r]).map((e) => [e.id, e.source, e.sourceHandle, e.target, e.targetHandle])).toEqual([
      ['r4i0', 's1', 'u3', 'm4', 'in0'],
      ['r4i1', 's2', 'u0', 'm4', 'in1'],
      ['r4o0', 'm4', 'out', 'o2', 'u7'],
      ['r4o1', 'm4', 'out', 'o3', 'u1'],
    ]);
  });

  it.each([
    { name: 'enabled input, no level', kind: 'input', index: 0, c: ctx(), look: ['#ff6a2e', 1.6, 0.4, false] },
    { name: 'enabled input with level, no live input named', kind: 'input', index: 0, c: ctx({ levels: level(9) }), look: ['#ff6a2e', 1.6, 1, true] },
    { name: 'enabled input, the live one', kind: 'input', index: 0, c: ctx({ levels: level(9), routeActive: { 4: { active: 0, reason: 'priority' } } }), look: ['#ff6a2e', 1.6, 1, true] },
    // every source gone, the route holds its last look: light leaves it, none comes in
    { name: 'enabled input of a route holding its last look', kind: 'input', index: 0, c: ctx({ levels: level(9), routeActive: { 4: { active: null, reason: 'none' } } }), look: ['#ff6a2e', 1.6, 0.4, false] },
    { name: 'output of a route holding its last look', kind: 'output', index: 0, c: ctx({ levels: level(9), routeActive: { 4: { active: null, reason: 'none' } } }), look: ['#ff6a2e', 1.6, 1, true] },
    { name: 'enabled input while another is the live one', kind: 'input', index: 0, c: ctx({ levels: level(9), routeActive: { 4: { active: 1, reason: 'x' } } }), look: ['#ff6a2e', 1.6, 0.4, false] },
    { name: 'muted input', kind: 'input', index: 1, c: ctx({ levels: level(9) }), look: ['#4a4a4a', 1, 0.4, false] },
    { name: 'input of the selected route, live', kind: 'input', index: 0, c: ctx({ selectedRoute: 4, levels: level(9) }), look: ['#ffffff', 2.4, 1, false] },
    { name: 'output without level', kind: 'output', index: 0, c: ctx(), look: ['#6b6b6b', 1.6, 0.7, false] },
    { name: 'output with level', kind: 'output', index: 1, c: ctx({ levels: level(1) }), look: ['#ff6a2e', 1.6, 1, true] },
    { name: 'output of the selected route', kind: 'output', index: 0, c: ctx({ selectedRoute: 4 }), look: ['#ffffff', 2.4, 1, false] },
  ] as const)('$name', ({ kind, index, c, look }) => {
    const l = edgeLook({ route: r, kind, index }, c);
    expect([l.stroke, l.width, l.opacity, l.flowing]).toEqual(look);
  });
});
