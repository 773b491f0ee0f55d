// What a discovered universe offers a source: whether it can be tapped, and if not, why.

import type { Source } from '../model/graph';
import { SLOTS, UNIVERSE_RANGE } from '../model/graph';

/** Why the universe cannot be added as a tap of the source (as "+ add" would refuse it), or null. */
export function tapRefusal(source: Source, wire: number): string | null {
  const [min, max] = UNIVERSE_RANGE[source.kind.kind];
  if (!Number.isInteger(wire) || wire < min || wire > max) return `U${wire} is outside ${min}–${max}`;
  if (source.universe_map.some((t) => t.wire === wire)) return `U${wire} is already tapped`;
  if (source.universe_map.length >= SLOTS) return `all ${SLOTS} slots used (max)`;
  return null;
}
