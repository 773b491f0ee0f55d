// Where the canvas draws each node: three columns, nodes stacked with a gap, stored and dragged
// positions honoured, and nodes that would overlap pushed below the one they hit.

import { nodeKey, type NodePositions } from '../model/graph';
import type { VisibleItems } from './visible';
import { distinctSlots } from './visible';

export const COLUMN_X = { source: 0, route: 360, output: 760 } as const;
export const NODE_WIDTH = { source: 200, route: 250, output: 200 } as const;
export const HEADER = 28;
export const UNIVERSE_ROW = 24;
export const SECTION_LABEL = 18;
export const INPUT_ROW = 20;
export const STRIP_ROW = 16;
export const TARGET_ROW = 20;
export const FOOTER_ROW = 22;
export const GAP = 18;
export const OVERLAP_GUARD = 128;

export type NodeKind = 'source' | 'route' | 'output';

export interface PlacedNode {
  key: string;
  kind: NodeKind;
  id: number;
  x: number;
  y: number;
  width: number;
  height: number;
  dragging: boolean;
}

export function sourceHeight(expanded: boolean, slots: number): number {
  return expanded ? HEADER + UNIVERSE_ROW * Math.max(1, slots) : HEADER;
}

export function outputHeight(expanded: boolean, universes: number): number {
  return expanded ? HEADER + UNIVERSE_ROW * universes + FOOTER_ROW : HEADER;
}

export function routeHeight(expanded: boolean, inputs: number, targets: number): number {
  if (!expanded) return HEADER;
  return HEADER + (SECTION_LABEL + (INPUT_ROW + STRIP_ROW) * inputs) + (SECTION_LABEL + TARGET_ROW * targets + STRIP_ROW);
}

export interface LayoutInput {
  items: VisibleItems;
  view: NodePositions | undefined;
  dragging: NodePositions;
  expandedSources: ReadonlySet<number>;
  expandedRoutes: ReadonlySet<number>;
  expandedOutputs: ReadonlySet<number>;
}

interface Sized {
  key: string;
  kind: NodeKind;
  id: number;
  height: number;
}

/** Positions of every visible node; `warn` hears of a node the overlap guard gave up on. */
export function placeNodes(input: LayoutInput, warn: (message: string) => void = console.warn): PlacedNode[] {
  const { items } = input;
  const columns: [NodeKind, Sized[]][] = [
    [
      'source',
      items.sources.map((s) => ({
        key: nodeKey('source', s.id),
        kind: 'source' as const,
        id: s.id,
        height: sourceHeight(input.expandedSources.has(s.id), distinctSlots(s)),
      })),
    ],
    [
      'route',
      [...items.routes]
        .sort((a, b) => a.id - b.id)
        .map((r) => ({
          key: nodeKey('route', r.id),
          kind: 'route' as const,
          id: r.id,
          height: routeHeight(input.expandedRoutes.has(r.id), r.inputs.length, 1 + r.mirrors.length),
        })),
    ],
    [
      'output',
      items.outputs.map((o) => ({
        key: nodeKey('output', o.id),
        kind: 'output' as const,
        id: o.id,
        height: outputHeight(input.expandedOutputs.has(o.id), items.outputUniverses.get(o.id)?.length ?? 0),
      })),
    ],
  ];

  const placed: PlacedNode[] = [];
  for (const [kind, nodes] of columns) {
    let runningY = 0;
    for (const n of nodes) {
      const dragged = input.dragging[n.key];
      const stored = dragged ?? input.view?.[n.key];
      const [x, y] = stored ?? [COLUMN_X[kind], runningY];
      runningY += stored ? HEADER + GAP : n.height + GAP;
      placed.push({ ...n, x, y, width: NODE_WIDTH[kind], dragging: dragged !== undefined });
    }
  }
  resolveOverlaps(placed, warn);
  return placed;
}

function conflicts(b: PlacedNode, w: PlacedNode): boolean {
  return b.x < w.x + w.width && w.x < b.x + b.width && b.y < w.y + w.height + GAP && b.y + b.height > w.y;
}

/** Settles nodes in ascending y, pushing each below any settled node it touches (dragged nodes stay put). */
function resolveOverlaps(nodes: PlacedNode[], warn: (message: string) => void): void {
  const order = nodes.filter((n) => !n.dragging).sort((a, b) => a.y - b.y);
  // Nodes only move down, and each starts no higher than the one before, so a settled node that ends
  // (gap included) above where this one starts can touch none of the rest: dropping those keeps a
  // show of hundreds of nodes from comparing every pair.
  let settled: PlacedNode[] = [];
  for (const b of order) {
    const top = b.y;
    settled = settled.filter((w) => w.y + w.height + GAP > top);
    let found = true;
    for (let pass = 0; pass < OVERLAP_GUARD && found; pass++) {
      found = false;
      for (const w of settled) {
        if (conflicts(b, w)) {
          b.y = w.y + w.height + GAP;
          found = true;
        }
      }
    }
    if (found) warn(`NodesView: overlap resolution did not converge for ${b.key} (guard ${OVERLAP_GUARD})`);
    settled.push(b);
  }
}
