// The moving dash of live edges: 24 units every 0.7 s along the edge, shown in steps a few times a
// second. A step is a third of the dash pattern, so the dashes still read as moving, while the
// browser redraws them 10 times a second instead of at every display frame.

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
