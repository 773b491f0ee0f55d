import { memo } from 'react';
import { BaseEdge, getBezierPath, type Edge, type EdgeProps } from '@xyflow/react';
import { useApp } from '../app/appStore';
import type { Route } from '../model/graph';
import { edgeLook } from './edges';

export type FlowEdgeData = { route: Route; kind: 'input' | 'output'; index: number };

/**
 * A smooth curve with a wide invisible hit area; live edges carry a moving dash. Each edge follows
 * selection and level reports itself, so a report redraws only the edges whose look changed.
 */
export const FlowEdge = memo(function FlowEdge(props: EdgeProps<Edge<FlowEdgeData, 'flow'>>) {
  const data = props.data;
  const look = useApp((s) => {
    if (!data) return '';
    const l = edgeLook(data, { selectedRoute: s.selection.kind === 'route' ? s.selection.id : null, levels: s.levels, routeActive: s.routeActive });
    return `${l.stroke} ${l.width} ${l.opacity} ${l.flowing ? 1 : 0}`;
  });
  if (!data || !look) return null;
  const [stroke, width, opacity, flowing] = look.split(' ');
  const [path] = getBezierPath(props);
  return (
    <>
      <BaseEdge id={props.id} path={path} interactionWidth={16} style={{ stroke, strokeWidth: Number(width), opacity: Number(opacity) }} />
      {flowing === '1' && <path d={path} className="edge-flow" fill="none" />}
    </>
  );
});
