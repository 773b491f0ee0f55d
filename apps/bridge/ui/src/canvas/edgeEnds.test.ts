import { describe, expect, it } from 'vitest';
import { Position, type InternalNode } from '@xyflow/react';
import { edgeEnds } from './edgeEnds';

type Bound = { id: string; position: Position; x: number; y: number };

// a measured node at (x, y) whose 8 × 8 handles sit where the toolkit measured them
function node(x: number, y: number, source: Bound[], target: Bound[]): InternalNode {
  const sized = (b: Bound[]) => b.map((h) => ({ ...h, width: 8, height: 8, type: 'source' as const, nodeId: 'n' }));
  return {
    id: 'n',
    position: { x, y },
    data: {},
    measured: { width: 200, height: 28 },
    internals: { positionAbsolute: { x, y }, z: 0, userNode: {} as never, handleBounds: { source: sized(source), target: sized(target) } },
  } as unknown as InternalNode;
}

const source = node(0, 100, [{ id: 'u0', position: Position.Right, x: 196, y: 10 }, { id: 'u1', position: Position.Right, x: 196, y: 34 }], []);
const route = node(360, 40, [{ id: 'out', position: Position.Right, x: 246, y: 10 }], [{ id: 'in0', position: Position.Left, x: -4, y: 10 }]);

describe('edge ends', () => {
  it.each([
    ['slot u0 to input 0', 'u0', { sourceX: 204, sourceY: 114, targetX: 356, targetY: 54 }],
    ['slot u1 to input 0', 'u1', { sourceX: 204, sourceY: 138, targetX: 356, targetY: 54 }],
  ])('%s: the outer side of each handle, at its middle', (_name, slot, want) => {
    expect(edgeEnds(source, slot, route, 'in0')).toEqual({ ...want, sourcePosition: Position.Right, targetPosition: Position.Left });
  });

  it('draws nothing while a node or a handle is not measured yet', () => {
    expect(edgeEnds(undefined, 'u0', route, 'in0')).toBeNull();
    expect(edgeEnds(source, 'u7', route, 'in0')).toBeNull();
    expect(edgeEnds(source, 'u0', route, 'in3')).toBeNull();
    // a source handle is never taken for a target
    expect(edgeEnds(source, 'u0', route, 'out')).toBeNull();
  });
});
