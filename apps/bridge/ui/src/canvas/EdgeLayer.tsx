import { memo } from 'react';
import { EdgeLabelRenderer, getBezierPath, useInternalNode } from '@xyflow/react';
import { appStore, useApp } from '../app/appStore';
import { edgeEnds } from './edgeEnds';
import { edgeLook, type CanvasEdge } from './edges';

/**
 * Every edge in one SVG between the toolkit's edge and node layers. The toolkit wraps each edge in an
 * SVG of its own, and the browser repaints each of those that reaches beyond the view on every pan
 * step; one SVG for all of them is one repaint.
 */
export const EdgeLayer = memo(function EdgeLayer({ edges }: { edges: readonly CanvasEdge[] }) {
  return (
    <EdgeLabelRenderer>
      <svg className="flow-edges">
        {edges.map((e) => (
          <FlowEdge key={e.id} edge={e} />
        ))}
      </svg>
    </EdgeLabelRenderer>
  );
});

/**
 * A smooth curve with a wide invisible hit area that selects the route; live edges carry a moving
 * dash. Each edge follows selection and level reports itself, so a report redraws only the edges
 * whose look changed.
 */
const FlowEdge = memo(function FlowEdge({ edge }: { edge: CanvasEdge }) {
  const source = useInternalNode(edge.source);
  const target = useInternalNode(edge.target);
  const look = useApp((s) => {
    const l = edgeLook(edge, { selectedRoute: s.selection.kind === 'route' ? s.selection.id : null, levels: s.levels, routeActive: s.routeActive });
    return `${l.stroke} ${l.width} ${l.opacity} ${l.flowing ? 1 : 0}`;
  });
  const ends = edgeEnds(source, edge.sourceHandle, target, edge.targetHandle);
  if (!ends) return null;
  const [stroke, width, opacity, flowing] = look.split(' ');
  const [path] = getBezierPath(ends);
  return (
    <g className="flow-edge nopan" data-testid={`edge-${edge.id}`} onClick={() => appStore.getState().select('route', edge.route.id)}>
      <path d={path} fill="none" style={{ stroke, strokeWidth: Number(width), opacity: Number(opacity) }} />
      <path d={path} className="edge-hit" fill="none" strokeWidth={16} />
      {flowing === '1' && <path d={path} className="edge-flow" fill="none" />}
    </g>
  );
});
