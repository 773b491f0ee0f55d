// Which nodes the canvas draws in full. A large show has hundreds of nodes, most of them outside the
// view at the first fit; drawing each with its switches, buttons and handles is most of the cost of
// opening the editor, and of every pan that brings new ones into view. Nodes outside the view (and a
// margin around it) are drawn as stand-ins of the same size until they come into view, and stay drawn
// in full from then on. Zoomed out so far that a node's text cannot be read, every node is drawn as
// its stand-in, whether it was drawn in full before or not; the node holding the keyboard focus and
// the selected one are drawn in full at any zoom.

import { getViewportForBounds, type Viewport } from '@xyflow/react';
import type { PlacedNode } from './layout';

/** The first fit: a tenth of the view on every side, never blown up past 1:1, nor below the least zoom. */
export const FIT = { padding: '10%', maxZoom: 1, minZoom: 0.2 } as const;

/** Beyond the view on every side, as a share of its size: a short pan does not reach a stand-in. */
export const VIEW_MARGIN = 0.25;

/**
 * The least zoom at which nodes are drawn in full: below it their 11 px text is under 4 px on screen.
 * A large show's first fit (the least zoom, 0.2) is below it; a few dozen routes fit above it.
 */
export const DETAIL_ZOOM = 0.35;

/**
 * Stand-ins drawn in full per frame at most. A pan or a zoom that brings many into view draws them
 * over the next frames, nearest the middle of the view first, rather than stalling one frame for all.
 */
export const FULL_PER_FRAME = 4;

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

/**
 * The stand-ins in `rect` to draw in full next: at most `limit` of those not in `shown`, nearest the
 * middle of `rect` first (ties in the nodes' order).
 */
export function nextToDraw(nodes: readonly Pick<PlacedNode, 'key' | 'x' | 'y' | 'width' | 'height'>[], rect: Rect, shown: ReadonlySet<string>, limit: number): string[] {
  const keys = newlyInView(nodes, rect, shown);
  if (keys.length <= limit) return keys;
  const cx = rect.x + rect.width / 2;
  const cy = rect.y + rect.height / 2;
  const at = new Map(nodes.map((n) => [n.key, n]));
  const distance = (key: string) => {
    const n = at.get(key)!;
    return (n.x + n.width / 2 - cx) ** 2 + (n.y + n.height / 2 - cy) ** 2;
  };
  return keys
    .map((key, i) => ({ key, i, d: distance(key) }))
    .sort((a, b) => a.d - b.d || a.i - b.i)
    .slice(0, limit)
    .map((e) => e.key);
}

/** Whether nodes are drawn in full at `zoom`. */
export const readable = (zoom: number): boolean => zoom >= DETAIL_ZOOM;

/**
 * The nodes drawn in full: at a readable zoom (`detailed`), those in `shown` (seen in view at such a
 * zoom); at any zoom, those `held` (the keyboard focus, the selection).
 */
export function drawnInFull(keys: Iterable<string>, detailed: boolean, shown: ReadonlySet<string>, held: ReadonlySet<string>): Set<string> {
  const full = new Set<string>();
  for (const key of keys) if (held.has(key) || (detailed && shown.has(key))) full.add(key);
  return full;
}
