// Source edits. A source's taps keep local slots and wire universes unique, MA-Net3 taps keep
// wire = local, and an sACN source joins exactly the universes its taps name.

import type { RoutingGraph, Source, SourceKind, SourceKindTag, UniverseTap } from '../graph';
import { SLOTS, UNIVERSE_RANGE, clamp, newSource, newTap, nextId, nodeKey } from '../graph';
import { inputTraits } from '../protocols';
import { sortedUnique } from '../universes';
import { changeSource, dropRoutes, moveItem, withoutPositions, type RemovalEdit } from './common';
import { overrideAfterRemove } from './override';

export function addSource(graph: RoutingGraph, kind: SourceKindTag): { graph: RoutingGraph; id: number } {
  const id = nextId(graph.sources);
  return { graph: { ...graph, sources: [...graph.sources, newSource(id, kind)] }, id };
}

export function updateSource(graph: RoutingGraph, id: number, fields: Partial<Omit<Source, 'id'>>): RoutingGraph | null {
  return changeSource(graph, id, (s) => ({ ...s, ...fields, id: s.id }));
}

/**
 * Removes the source and every route input reading it. A route keeps its other inputs (a backup desk
 * removed leaves the main desk's routes running) and goes only when no input is left; a pinned input
 * stays pinned while it remains.
 */
export function removeSource(graph: RoutingGraph, id: number): RemovalEdit | null {
  if (!graph.sources.some((s) => s.id === id)) return null;
  const routes = graph.routes.map((r) => {
    if (!r.inputs.some((input) => input.source === id)) return r;
    let manual_override = r.manual_override;
    for (let k = r.inputs.length - 1; k >= 0; k--) {
      if (r.inputs[k]?.source === id) manual_override = overrideAfterRemove(manual_override, k);
    }
    return { ...r, inputs: r.inputs.filter((input) => input.source !== id), manual_override };
  });
  const withoutSource = withoutPositions({ ...graph, sources: graph.sources.filter((s) => s.id !== id), routes }, [nodeKey('source', id)]);
  return dropRoutes(withoutSource, (r) => r.inputs.length === 0);
}

/**
 * An sACN source's joined universes after a tap gave up `dropped` and perhaps took `added`: the old
 * universe is left only when no remaining tap still receives it. Other entries are left as they are.
 */
function retuned(kind: SourceKind, taps: readonly UniverseTap[], dropped: number, added?: number): SourceKind {
  if (kind.kind !== 'sacn') return kind;
  const keep = taps.some((t) => t.wire === dropped);
  const universes = kind.universes.filter((u) => keep || u !== dropped);
  return { ...kind, universes: sortedUnique(added === undefined ? universes : [...universes, added]) };
}

/**
 * Adds a tap. MA-Net3: wire = local, the requested slot or the first free one. Other kinds: the
 * lowest free local slot and the requested wire universe or the first free one from the bottom of
 * the range. Null when the slot or universe is taken or all 32 slots are used.
 */
export function addSourceUniverse(graph: RoutingGraph, id: number, wire?: number): RoutingGraph | null {
  return changeSource(graph, id, (s) => {
    const taps = s.universe_map;
    let tap: UniverseTap;
    if (inputTraits(s.kind.kind).wireIsSlot) {
      const used = new Set(taps.map((t) => t.local));
      let v = wire === undefined ? 0 : clamp(Math.trunc(wire), 0, SLOTS - 1);
      if (wire === undefined) while (used.has(v) && v < SLOTS - 1) v++;
      if (used.has(v)) return null;
      tap = newTap(v, v);
    } else {
      const usedLocal = new Set(taps.map((t) => t.local));
      let local = 0;
      while (local < SLOTS && usedLocal.has(local)) local++;
      if (local >= SLOTS) return null;
      const [min, max] = UNIVERSE_RANGE[s.kind.kind];
      const usedWire = new Set(taps.map((t) => t.wire));
      let v = wire === undefined ? min : clamp(Math.trunc(wire), min, max);
      if (wire === undefined) while (usedWire.has(v) && v < max) v++;
      if (usedWire.has(v)) return null;
      tap = newTap(v, local);
    }
    const universe_map = [...taps, tap];
    const kind = s.kind.kind === 'sacn' ? { ...s.kind, universes: sortedUnique([...s.kind.universes, tap.wire]) } : s.kind;
    return { ...s, kind, universe_map };
  });
}

/**
 * Changes the wire universe of the tap on slot `local`. An MA-Net3 tap moves to the slot of the
 * same number and the route inputs reading the old slot follow it, in the same change.
 */
export function setSourceUniverseWire(graph: RoutingGraph, id: number, local: number, wire: number): RoutingGraph | null {
  const source = graph.sources.find((s) => s.id === id);
  const index = source ? source.universe_map.findIndex((t) => t.local === local) : -1;
  if (!source || index < 0) return null;
  const taps = source.universe_map;
  const tap = taps[index] as UniverseTap;
  const [min, max] = UNIVERSE_RANGE[source.kind.kind];
  const m = clamp(Math.trunc(wire), min, max);

  if (inputTraits(source.kind.kind).wireIsSlot) {
    if (m === tap.local || taps.some((t, i) => i !== index && t.local === m)) return null;
    const universe_map = taps.map((t, i) => (i === index ? { ...t, wire: m, local: m } : t));
    const moved = changeSource(graph, id, (s) => ({ ...s, universe_map })) as RoutingGraph;
    const routes = moved.routes.map((r) =>
      r.inputs.some((input) => input.source === id && input.local_universe === tap.local)
        ? {
            ...r,
            inputs: r.inputs.map((input) =>
              input.source === id && input.local_universe === tap.local ? { ...input, local_universe: m } : input,
            ),
          }
        : r,
    );
    return { ...moved, routes };
  }

  if (m === tap.wire || taps.some((t, i) => i !== index && t.wire === m)) return null;
  const universe_map = taps.map((t, i) => (i === index ? { ...t, wire: m } : t));
  return changeSource(graph, id, (s) => ({ ...s, kind: retuned(s.kind, universe_map, tap.wire, m), universe_map }));
}

/**
 * Removes the tap on slot `local`. In every route the first input reading that slot goes too; a
 * route left without inputs is removed, the others keep their pinned input pointing at the same one.
 */
export function removeSourceUniverse(graph: RoutingGraph, id: number, local: number): RemovalEdit | null {
  const source = graph.sources.find((s) => s.id === id);
  if (!source || !source.universe_map.some((t) => t.local === local)) return null;
  const removed = source.universe_map.find((t) => t.local === local) as UniverseTap;
  const universe_map = source.universe_map.filter((t) => t !== removed);
  const withoutTap = changeSource(graph, id, (s) => ({ ...s, kind: retuned(s.kind, universe_map, removed.wire), universe_map })) as RoutingGraph;

  const routes = withoutTap.routes.map((r) => {
    const k = r.inputs.findIndex((input) => input.source === id && input.local_universe === local);
    if (k < 0) return r;
    return { ...r, inputs: r.inputs.filter((_, i) => i !== k), manual_override: overrideAfterRemove(r.manual_override, k) };
  });
  return dropRoutes({ ...withoutTap, routes }, (r) => r.inputs.length === 0);
}

export function moveSourceUniverse(graph: RoutingGraph, id: number, from: number, to: number): RoutingGraph | null {
  return changeSource(graph, id, (s) => {
    const universe_map = moveItem(s.universe_map, from, to);
    return universe_map ? { ...s, universe_map } : null;
  });
}

export function toggleSourceUniverse(graph: RoutingGraph, id: number, local: number): RoutingGraph | null {
  return changeSource(graph, id, (s) => {
    if (!s.universe_map.some((t) => t.local === local)) return null;
    return {
      ...s,
      universe_map: s.universe_map.map((t) => (t.local === local ? { ...t, enabled: !(t.enabled ?? true) } : t)),
    };
  });
}

/** Whether an Art-Net source answers polls; the flag is held only while off, as the engine writes it. */
export function setAnswerPoll(graph: RoutingGraph, id: number, on: boolean): RoutingGraph | null {
  return changeSource(graph, id, (s) => {
    if (s.kind.kind !== 'art_net' || (s.kind.answer_poll !== false) === on) return null;
    const { answer_poll: _old, ...kind } = s.kind;
    return { ...s, kind: on ? kind : { ...kind, answer_poll: false } };
  });
}
