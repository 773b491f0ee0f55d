import { memo, useEffect, useRef, useState, type MouseEvent, type ReactElement } from 'react';
import { EdgeLabelRenderer, getBezierPath, Position, useViewportStore } from '@xyflow/react';
import { useShallow } from 'zustand/react/shallow';
import { useAppStore, useAppStoreApi } from '../app/storeContext';
import type { AppState } from '../store/state';
import type { EdgeEnds } from './edgeEnds';
import { edgeLook, type CanvasEdge } from './edges';
import { dashSeen, FLOW_STEP_MS, flowOffset } from './flow';

export interface DrawnEdge {
  edge: CanvasEdge;
  ends: EdgeEnds;
}

/** One edge as last drawn: what it was drawn from, and the elements drawn. */
interface EdgeDrawing {
  edge: CanvasEdge;
  ends: EdgeEnds;
  look: string;
  seen: boolean;
  path: string;
  line: ReactElement;
  dash: ReactElement | null;
}

/**
 * Every edge in one SVG between the toolkit's edge and node layers: the toolkit wraps each edge in
 * an SVG of its own, and the browser repaints each of those that reaches beyond the view on every pan
 * step. The moving dashes of live edges sit in a second SVG on a compositing layer of its own, so
 * that moving them repaints only the dashes, never the edges below them.
 *
 * A large show has hundreds of edges, so they are plain elements of this one component rather than a
 * component each with subscriptions of its own, which was most of what drawing them cost. Each edge
 * keeps the elements it was last drawn with while its ends, look and dash are unchanged, so a level
 * report, a selection or a moved node redraws only the edges it changes. A click anywhere on an
 * edge's wide hit stroke selects its route.
 */
export const EdgeLayer = memo(function EdgeLayer({ edges }: { edges: readonly DrawnEdge[] }) {
  const store = useAppStoreApi();
  const [dashGroup, setDashGroup] = useState<SVGGElement | null>(null);
  useFlowClock(dashGroup);
  const looks = useAppStore(useShallow((s: AppState) => edges.map(({ edge }) => lookKey(edge, s))));
  // re-evaluated on every pan step, but the edges are drawn again only when a dash comes into view or leaves it
  const seen = useViewportStore(useShallow((v) => edges.map(({ ends }, i) => looks[i]!.endsWith(' 1') && dashSeen(ends.sourceX, ends.sourceY, ends.targetX, ends.targetY, v))));
  const drawings = useRef(new Map<string, EdgeDrawing>());
  const previous = drawings.current;
  const next = new Map<string, EdgeDrawing>();
  const lines: ReactElement[] = [];
  const dashes: ReactElement[] = [];
  edges.forEach(({ edge, ends }, i) => {
    const d = drawEdge(previous.get(edge.id), edge, ends, looks[i]!, seen[i]!);
    next.set(edge.id, d);
    lines.push(d.line);
    if (d.dash) dashes.push(d.dash);
  });
  drawings.current = next;
  const onClick = (e: MouseEvent) => {
    const route = (e.target as Element).closest('[data-route]')?.getAttribute('data-route');
    if (route) store.getState().select('route', Number(route));
  };
  return (
    <EdgeLabelRenderer>
      <svg className="flow-edges" onClick={onClick}>
        {lines}
      </svg>
      <svg className="flow-edges flow-dashes">
        <g ref={setDashGroup}>{dashes}</g>
      </svg>
    </EdgeLabelRenderer>
  );
});

/**
 * The elements of an edge: those of `old` while nothing they show has changed (React then skips
 * them), new ones otherwise. A smooth curve with a wide invisible hit area; live edges in view carry
 * a moving dash.
 */
function drawEdge(old: EdgeDrawing | undefined, edge: CanvasEdge, ends: EdgeEnds, look: string, seen: boolean): EdgeDrawing {
  const sameEnds = old !== undefined && old.ends.sourceX === ends.sourceX && old.ends.sourceY === ends.sourceY && old.ends.targetX === ends.targetX && old.ends.targetY === ends.targetY;
  if (old && sameEnds && old.edge === edge && old.look === look && old.seen === seen) return old;
  const path = old && sameEnds ? old.path : curve(ends);
  const [stroke, width, opacity] = look.split(' ');
  const line = (
    <g key={edge.id} className="flow-edge nopan" data-testid={`edge-${edge.id}`} data-route={edge.route.id}>
      <path d={path} fill="none" style={{ stroke, strokeWidth: Number(width), opacity: Number(opacity) }} />
      <path d={path} className="edge-hit" fill="none" strokeWidth={16} />
    </g>
  );
  const dash = seen ? <path key={edge.id} d={path} className="edge-flow" fill="none" data-testid={`flow-${edge.id}`} /> : null;
  return { edge, ends, look, seen, path, line, dash };
}

/** An edge's look now, as one string: stroke, width, opacity, and 1 while its dash moves (else 0). */
function lookKey(edge: CanvasEdge, s: AppState): string {
  const l = edgeLook(edge, { selectedRoute: s.selection.kind === 'route' ? s.selection.id : null, levels: s.levels, routeActive: s.routeActive });
  return `${l.stroke} ${l.width} ${l.opacity} ${l.flowing ? 1 : 0}`;
}

function curve(ends: EdgeEnds): string {
  return getBezierPath({ sourceX: ends.sourceX, sourceY: ends.sourceY, sourcePosition: Position.Right, targetX: ends.targetX, targetY: ends.targetY, targetPosition: Position.Left })[0];
}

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
