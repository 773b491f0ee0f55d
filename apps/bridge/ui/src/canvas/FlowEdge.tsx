import { memo } from 'react';
import { BaseEdge, getBezierPath, type Edge, type EdgeProps } from '@xyflow/react';
import type { EdgeLook } from './edges';

export type FlowEdgeData = { look: EdgeLook; routeId: number };

/** A smooth curve with a wide invisible hit area; live edges carry a moving dash. */
export const FlowEdge = memo(function FlowEdge(props: EdgeProps<Edge<FlowEdgeData, 'flow'>>) {
  const [path] = getBezierPath(props);
  const look = props.data?.look;
  if (!look) return null;
  return (
    <>
      <BaseEdge id={props.id} path={path} interactionWidth={16} style={{ stroke: look.stroke, strokeWidth: look.width, opacity: look.opacity }} />
      {look.flowing && <path d={path} className="edge-flow" fill="none" />}
    </>
  );
});
