// A route's pinned input (manual_override) names an input by index, so it has to follow that input
// when the list changes; pinning must never silently move to a different input.

export function overrideAfterRemove(pinned: number | null, removed: number): number | null {
  if (pinned === null || pinned === removed) return null;
  return pinned > removed ? pinned - 1 : pinned;
}

export function overrideAfterMove(pinned: number | null, from: number, to: number): number | null {
  if (pinned === null) return null;
  if (pinned === from) return to;
  if (from < pinned && pinned <= to) return pinned - 1;
  if (to <= pinned && pinned < from) return pinned + 1;
  return pinned;
}
