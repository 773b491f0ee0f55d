// The moving dash of live edges: 24 units every 0.7 s along the edge, shown in steps a few times a
// second. A step is a third of the dash pattern, so the dashes still read as moving, while the
// browser redraws them 10 times a second instead of at every display frame. Dashes are drawn only
// where they can be seen: on edges in view, at a zoom where a dash is more than a pixel long.

export const FLOW_STEP_MS = 100;
/** Dash and gap of the moving stroke; the pattern repeats every DASH + GAP units. */
export const DASH = 3;
export const GAP = 8;
const SPEED = 24 / 700;

/** The dash offset `ms` after the dashes started: whole steps only, kept within one pattern. */
export function flowOffset(ms: number): number {
  const steps = Math.floor(ms / FLOW_STEP_MS);
  const travelled = (steps * FLOW_STEP_MS * SPEED) % (DASH + GAP);
  return travelled === 0 ? 0 : -Number(travelled.toFixed(2));
}

/** Below this zoom a 3-unit dash is under 1.5 pixels: the line's colour alone says it is live. */
export const MIN_DASH_ZOOM = 0.5;
/** How far a curve bulges beyond the box of its two ends (it leaves and enters its handles sideways). */
const BULGE = 60;

/** The view as the toolkit holds it: pan x, pan y, zoom, and the canvas size in pixels. */
export interface ViewBox {
  transform: readonly [number, number, number];
  width: number;
  height: number;
}

/** Whether the moving dash of an edge from (sx, sy) to (tx, ty) would be seen in this view. */
export function dashSeen(sx: number, sy: number, tx: number, ty: number, view: ViewBox): boolean {
  const [x, y, zoom] = view.transform;
  if (zoom < MIN_DASH_ZOOM) return false;
  const left = -x / zoom;
  const top = -y / zoom;
  const right = (view.width - x) / zoom;
  const bottom = (view.height - y) / zoom;
  return Math.max(sx, tx) + BULGE >= left && Math.min(sx, tx) - BULGE <= right && Math.max(sy, ty) >= top && Math.min(sy, ty) <= bottom;
}
