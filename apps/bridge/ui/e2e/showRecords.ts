// Graph records as the shell hands them out, for the shows the browser tests, benchmarks and the
// README's screenshot open.

export const taps = (wires: readonly number[]) => wires.map((wire, local) => ({ wire, local, enabled: true }));

export function sourceRecord(id: number, label: string, kind: 'art_net' | 'sacn', wires: readonly number[]) {
  const sacn = kind === 'sacn';
  return {
    id,
    label,
    kind: sacn ? { kind, port: 5568, universes: [...new Set(wires)].sort((a, b) => a - b) } : { kind, port: 6454 },
    iface: '',
    enabled: true,
    universe_map: taps(wires),
  };
}

export function outputRecord(id: number, label: string, kind: 'art_net' | 'sacn') {
  const sacn = kind === 'sacn';
  return { id, label, kind, iface: '', target: sacn ? 'multicast' : 'broadcast', port: sacn ? 5568 : 6454, enabled: true, priority: 100, patch: null };
}

/** A route on (output, universe) reading the [source, slot] pairs, made as the editor makes new routes. */
export function routeRecord(id: number, output: number, universe: number, inputs: readonly [number, number][], policy = 'priority') {
  return {
    id,
    output,
    out_universe: universe,
    output_enabled: true,
    policy,
    inputs: inputs.map(([source, slot]) => ({ source, local_universe: slot, scale: 255, honor_priority: false, enabled: true, solo: false })),
    master: 255,
    failover: { ttl_ms: 2000, on_signal_loss: 'hold_last_look', auto_return: false, xfade_ms: 0 },
    manual_override: null,
    enabled: true,
    mirrors: [],
    modifiers: { invert: false, limit: 255, range_from: 1, range_to: 512 },
  };
}

export function showRecord(sources: unknown[], outputs: unknown[], routes: unknown[]) {
  return { version: 2, sources, outputs, routes, master: { level: 255, blackout: false, fade_ms: 0 }, frame_hz: 44 };
}

const range = (n: number) => Array.from({ length: n }, (_, i) => i);

/** `routes` routes from `sources` Art-Net desks of `slots` slots each, spread over `outputs` outputs. */
export function gridShow(sources: number, slots: number, routes: number, outputs: number) {
  return showRecord(
    range(sources).map((i) => sourceRecord(i + 1, `Desk ${i + 1}`, 'art_net', range(slots))),
    range(outputs).map((i) => outputRecord(i + 1, `Out ${i + 1}`, i % 2 ? 'sacn' : 'art_net')),
    range(routes).map((i) => routeRecord(i + 1, (i % outputs) + 1, Math.floor(i / outputs) + 1, [[(i % sources) + 1, Math.floor(i / sources)]])),
  );
}
