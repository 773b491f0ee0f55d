// Which nodes the canvas draws in full. A large show has hundreds of nodes, most of them outside the
// view at the first fit; drawing each with its switches, buttons and handles is most of the cost of
// opening the editor. Nodes outside the view (and a margin around it) are drawn as stand-ins of the
// same size until they come into view or take the focus, and stay drawn in full from then on.

import { getViewportForBounds, type Viewport } from '@xyflow/react';
import type { PlacedNode } from './layout';

/** The first fit: a tenth of the view on every side, never blown up past 1:1, nor below the least zoom. */
export const FIT = { padding: '10%', maxZoom: 1, minZoom: 0.2 } as const;

/** Beyond the view on every side, as a share of its size: a short pan does not reach a stand-in. */
export const VIEW_MARGIN = 0.25;

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The view that fits every node in a pane of the given size; null without nodes or size. */
export function fittedViewport(nodes: readonly Pick<PlacedNode, 'x' | 'y' | 'width' | 'height'>[], width: number, height: number): Viewport | null {
  if (nodes.length === 0 || width <= 0 || height <= 0) return null;
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const n of nodes) {
    x0 = Math.min(x0, n.x);
    y0 = Math.min(y0, n.y);
    x1 = Math.max(x1, n.x + n.width);
    y1 = Math.max(y1, n.y + n.height);
  }
  return getViewportForBounds({ x: x0, y: y0, width: x1 - x0, height: y1 - y0 }, width, height, FIT.minZoom, FIT.maxZoom, FIT.padding);
}

/** The part of the canvas a pane of the given size shows at `viewport`, widened by `margin` of it on every side. */
export function viewedRect(viewport: Viewport, width: number, height: number, margin = VIEW_MARGIN): Rect {
  const w = width / viewport.zoom;
  const h = height / viewport.zoom;
  return { x: -viewport.x / viewport.zoom - w * margin, y: -viewport.y / viewport.zoom - h * margin, width: w * (1 + 2 * margin), height: h * (1 + 2 * margin) };
}

/** Keys of the nodes that touch `rect` and are not in `shown` yet. */
export function newlyInView(nodes: readonly Pick<PlacedNode, 'key' | 'x' | 'y' | 'width' | 'height'>[], rect: Rect, shown: ReadonlySet<string>): string[] {
  const keys: string[] = [];
  for (const n of nodes) {
    if (shown.has(n.key)) continue;
    if (n.x < rect.x + rect.width && rect.x < n.x + n.width && n.y < rect.y + rect.height && rect.y < n.y + n.height) keys.push(n.key);
  }
  return keys;
}
