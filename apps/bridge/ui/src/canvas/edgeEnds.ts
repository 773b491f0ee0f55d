// Where an edge starts and ends: the middle of the outer side of its two handles, as the toolkit
// measured them, so an edge meets its handles exactly as the toolkit's own edges would.

import { Position, type InternalNode } from '@xyflow/react';

export interface EdgeEnds {
  sourceX: number;
  sourceY: number;
  sourcePosition: Position;
  targetX: number;
  targetY: number;
  targetPosition: Position;
}

type Side = 'source' | 'target';

/** The point of handle `id` on a measured node, or null while the node or the handle is not measured. */
export function handlePoint(node: InternalNode | undefined, side: Side, id: string): { x: number; y: number; position: Position } | null {
  const handle = node?.internals.handleBounds?.[side]?.find((h) => h.id === id);
  if (!node || !handle) return null;
  const x = node.internals.positionAbsolute.x + handle.x;
  const y = node.internals.positionAbsolute.y + handle.y;
  switch (handle.position) {
    case Position.Left:
      return { x, y: y + handle.height / 2, position: handle.position };
    case Position.Right:
      return { x: x + handle.width, y: y + handle.height / 2, position: handle.position };
    case Position.Top:
      return { x: x + handle.width / 2, y, position: handle.position };
    default:
      return { x: x + handle.width / 2, y: y + handle.height, position: handle.position };
  }
}

export function edgeEnds(source: InternalNode | undefined, sourceHandle: string, target: InternalNode | undefined, targetHandle: string): EdgeEnds | null {
  const from = handlePoint(source, 'source', sourceHandle);
  const to = handlePoint(target, 'target', targetHandle);
  if (!from || !to) return null;
  return { sourceX: from.x, sourceY: from.y, sourcePosition: from.position, targetX: to.x, targetY: to.y, targetPosition: to.position };
}
