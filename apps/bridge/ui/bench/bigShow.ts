// The large show of the editor benchmarks (64 sources × 32 taps, 256 routes, 16 outputs), a stand-in
// shell that keeps the graph it is given, and Chromium's main-thread task time.

import type { CDPSession } from 'playwright-core';

export const SOURCES = 64;
export const TAPS = 32;
export const ROUTES = 256;
export const OUTPUTS = 16;

export function bigShow() {
  const sources = Array.from({ length: SOURCES }, (_, i) => ({
    id: i + 1,
    label: `Desk ${i + 1}`,
    kind: { kind: 'art_net', port: 6454 },
    iface: '',
    enabled: true,
    universe_map: Array.from({ length: TAPS }, (_, u) => ({ wire: u, local: u, enabled: true })),
  }));
  const outputs = Array.from({ length: OUTPUTS }, (_, i) => ({
    id: i + 1,
    label: `Out ${i + 1}`,
    kind: i % 2 ? 'sacn' : 'art_net',
    iface: '',
    target: i % 2 ? 'multicast' : 'broadcast',
    port: i % 2 ? 5568 : 6454,
    enabled: true,
    priority: 100,
    patch: null,
  }));
  const routes = Array.from({ length: ROUTES }, (_, i) => ({
    id: i + 1,
    output: (i % OUTPUTS) + 1,
    out_universe: Math.floor(i / OUTPUTS) + 1,
    output_enabled: true,
    policy: 'priority',
    inputs: [{ source: (i % SOURCES) + 1, local_universe: Math.floor(i / SOURCES), scale: 255, honor_priority: false, enabled: true, solo: false }],
    master: 255,
    failover: { ttl_ms: 2000, on_signal_loss: 'hold_last_look', auto_return: false, xfade_ms: 0 },
    manual_override: null,
    enabled: true,
    mirrors: [],
    modifiers: { invert: false, limit: 255, range_from: 1, range_to: 512 },
  }));
  return { version: 2, sources, outputs, routes, master: { level: 255, blackout: false, fade_ms: 0 }, frame_hz: 44 };
}

/** A shell that answers every command at once and keeps the graph it was given. */
export function installShell(graphText: string) {
  let graph = graphText;
  (window as any).webkit = {
    messageHandlers: {
      plivon: {
        postMessage: async (m: { command: string; args: { graph?: unknown } }) => {
          if (m.command === 'get_routing_graph') return graph;
          if (m.command === 'set_routing_graph') graph = JSON.stringify(m.args.graph);
          if (m.command === 'list_interfaces') return '[]';
          if (m.command === 'get_features') return '{"manet":false}';
          return 'null';
        },
      },
    },
  };
}

export async function taskMs(cdp: CDPSession): Promise<number> {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return (metrics.find((m: { name: string }) => m.name === 'TaskDuration')?.value ?? 0) * 1000;
}
