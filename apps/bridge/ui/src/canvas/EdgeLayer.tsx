import { createContext, memo, useContext, useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { EdgeLabelRenderer, getBezierPath, Position, useViewportStore } from '@xyflow/react';
import { useAppStore, useAppStoreApi } from '../app/storeContext';
import type { EdgeEnds } from './edgeEnds';
import { edgeLook, type CanvasEdge } from './edges';
import { dashSeen, FLOW_STEP_MS, flowOffset } from './flow';

export interface DrawnEdge {
  edge: CanvasEdge;
  ends: EdgeEnds;
}

/** The group the moving dashes are drawn into. */
const DashLayer = createContext<SVGGElement | null>(null);

/**
 * Every edge in one SVG between the toolkit's edge and node layers: the toolkit wraps each edge in
 * an SVG of its own, and the browser repaints each of those that reaches beyond the view on every pan
 * step. The moving dashes of live edges sit in a second SVG on a compositing layer of its own, so
 * that moving them repaints only the dashes, never the edges below them.
 */
export const EdgeLayer = memo(function EdgeLayer({ edges }: { edges: readonly DrawnEdge[] }) {
  const [dashes, setDashes] = useState<SVGGElement | null>(null);
  useFlowClock(dashes);
  return (
    <EdgeLabelRenderer>
      <svg className="flow-edges">
        <DashLayer.Provider value={dashes}>
          {edges.map(({ edge, ends }) => (
            <FlowEdge key={edge.id} edge={edge} sx={ends.sourceX} sy={ends.sourceY} tx={ends.targetX} ty={ends.targetY} />
          ))}
        </DashLayer.Provider>
      </svg>
      <svg className="flow-edges flow-dashes">
        <g ref={setDashes} />
      </svg>
    </EdgeLabelRenderer>
  );
});

/**
 * Moves the dashes in small steps a few times a second: one style change on the dash group (the
 * dashes inherit it) instead of an animation per edge redrawing the whole layer on every display
 * frame. Still under reduced motion; idle while no edge is live.
 */
function useFlowClock(group: SVGGElement | null) {
  useEffect(() => {
    if (!group) return;
    const reduced = globalThis.matchMedia?.('(prefers-reduced-motion: reduce)');
    const start = performance.now();
    const timer = setInterval(() => {
      if (reduced?.matches || group.childElementCount === 0) return;
      group.style.strokeDashoffset = String(flowOffset(performance.now() - start));
    }, FLOW_STEP_MS);
    return () => clearInterval(timer);
  }, [group]);
}

/**
 * A smooth curve with a wide invisible hit area that selects the route; live edges carry a moving
 * dash. Each edge follows selection and level reports itself, so a report redraws only the edges
 * whose look changed, and a moved node redraws only its own edges.
 */
const FlowEdge = memo(function FlowEdge({ edge, sx, sy, tx, ty }: { edge: CanvasEdge; sx: number; sy: number; tx: number; ty: number }) {
  const store = useAppStoreApi();
  const dashes = useContext(DashLayer);
  const look = useAppStore((s) => {
    const l = edgeLook(edge, { selectedRoute: s.selection.kind === 'route' ? s.selection.id : null, levels: s.levels, routeActive: s.routeActive });
    return `${l.stroke} ${l.width} ${l.opacity} ${l.flowing ? 1 : 0}`;
  });
  const [stroke, width, opacity, flowing] = look.split(' ');
  // re-evaluated on every pan step, but an edge is redrawn only when its dash comes into view or leaves it
  const seen = useViewportStore((v) => flowing === '1' && dashSeen(sx, sy, tx, ty, v));
  const [path] = getBezierPath({ sourceX: sx, sourceY: sy, sourcePosition: Position.Right, targetX: tx, targetY: ty, targetPosition: Position.Left });
  return (
    <g className="flow-edge nopan" data-testid={`edge-${edge.id}`} onClick={() => store.getState().select('route', edge.route.id)}>
      <path d={path} fill="none" style={{ stroke, strokeWidth: Number(width), opacity: Number(opacity) }} />
      <path d={path} className="edge-hit" fill="none" strokeWidth={16} />
      {seen && dashes && createPortal(<path d={path} className="edge-flow" fill="none" data-testid={`flow-${edge.id}`} />, dashes)}
    </g>
  );
});
