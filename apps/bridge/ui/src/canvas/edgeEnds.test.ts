import { describe, expect, it } from 'vitest';
import { Position } from '@xyflow/react';
import { edgeEnds, outputHandleTops, routeHandleTops, sourceHandleTops } from './edgeEnds';

describe('handle places', () => {
  it.each([
    { name: 'collapsed source: wired slots at the header', tops: sourceHandleTops([{ local: 0 }, { local: 3 }], [3], false), want: [['u3', 14]] },
    { name: 'expanded source: every tap on its row', tops: sourceHandleTops([{ local: 3 }, { local: 0 }], [0], true), want: [['u3', 40], ['u0', 64]] },
    { name: 'expanded source: a wired slot without tap stays at the header', tops: sourceHandleTops([{ local: 0 }], [0, 9], true), want: [['u0', 40], ['u9', 14]] },
    { name: 'collapsed route', tops: routeHandleTops(2, false), want: [['out', 14], ['in0', 14], ['in1', 14]] },
    { name: 'expanded route: inputs under the section label, one input and strip row apart', tops: routeHandleTops(2, true), want: [['out', 14], ['in0', 56], ['in1', 92]] },
    { name: 'collapsed output', tops: outputHandleTops([2, 7], false), want: [['u2', 14], ['u7', 14], ['new', 14]] },
    { name: 'expanded output: universes on their rows, "new" on the footer', tops: outputHandleTops([2, 7], true), want: [['u2', 40], ['u7', 64], ['new', 87]] },
  ])('$name', ({ tops, want }) => {
    expect([...tops]).toEqual(want);
  });
});

describe('edge ends', () => {
  const source = { x: 0, y: 100, width: 200, tops: sourceHandleTops([{ local: 0 }, { local: 1 }], [], true) };
  const route = { x: 360, y: 40, width: 250, tops: routeHandleTops(1, false) };

  it.each([
    ['slot u0 to input 0', 'u0', { sourceX: 205, sourceY: 140, targetX: 355, targetY: 54 }],
    ['slot u1 to input 0', 'u1', { sourceX: 205, sourceY: 164, targetX: 355, targetY: 54 }],
  ])('%s: the outer side of each handle, at its middle', (_name, slot, want) => {
    expect(edgeEnds(source, slot, route, 'in0')).toEqual({ ...want, sourcePosition: Position.Right, targetPosition: Position.Left });
  });

  it('draws nothing for a handle that does not exist', () => {
    expect(edgeEnds(undefined, 'u0', route, 'in0')).toBeNull();
    expect(edgeEnds(source, 'u7', route, 'in0')).toBeNull();
    expect(edgeEnds(source, 'u0', route, 'in3')).toBeNull();
  });
});
