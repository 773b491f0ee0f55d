// The large show of the editor benchmarks (64 sources × 32 taps, 256 routes, 16 outputs), a stand-in
// shell that keeps the graph it is given, and Chromium's main-thread task time.

import type { CDPSession } from 'playwright-core';
import { gridShow } from '../e2e/showRecords';

export const SOURCES = 64;
export const TAPS = 32;
export const ROUTES = 256;
export const OUTPUTS = 16;

export function bigShow() {
  return gridShow(SOURCES, TAPS, ROUTES, OUTPUTS);
}

/** A shell that answers every command at once and keeps the graph it was given. */
export function installShell(graphText: string) {
  let graph = graphText;
  (window as any).webkit = {
    messageHandlers: {
      plivon: {
        postMessage: async (m: { command: string; argsJson: string }) => {
          if (m.command === 'get_routing_graph') return graph;
          if (m.command === 'set_routing_graph') graph = JSON.stringify(JSON.parse(m.argsJson).graph);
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
