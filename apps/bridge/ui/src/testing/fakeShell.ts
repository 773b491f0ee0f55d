// A stand-in for the desktop shell: records every command, answers from per-command responders
// (a responder that throws makes the call fail with its message) and emits events on demand.

import type { ShellChannel } from '../backend/shellChannel';
import { createBackend } from '../backend/backend';
import type { RoutingGraph } from '../model/graph';

export type Responder = (args: Record<string, unknown>) => unknown;

export interface Call {
  command: string;
  args: Record<string, unknown>;
}

export function fakeShell(graph: RoutingGraph, responders: Record<string, Responder> = {}) {
  const calls: Call[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const subscribed: string[] = [];
  let shellGraph: unknown = graph;

  const answers: Record<string, Responder> = {
    get_routing_graph: () => structuredClone(shellGraph),
    set_routing_graph: (args) => {
      shellGraph = args.graph;
      return null;
    },
    list_interfaces: () => [{ name: 'eth0', ipv4: '10.0.0.2', up: true, loopback: false }],
    get_features: () => ({ manet: true }),
    ...responders,
  };

  const bridge: ShellChannel = {
    async invoke(command, args = {}) {
      calls.push({ command, args });
      const answer = answers[command];
      return answer ? answer(args) : null;
    },
    listen(event, handler) {
      subscribed.push(event);
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => set.delete(handler);
    },
  };

  return {
    backend: createBackend(bridge),
    calls,
    subscribed,
    /** Arguments of every call of the command, in order. */
    argsOf: (command: string) => calls.filter((c) => c.command === command).map((c) => c.args),
    emit: (event: string, payload: unknown) => listeners.get(event)?.forEach((fn) => fn(payload)),
    setShellGraph: (g: unknown) => {
      shellGraph = g;
    },
    clearCalls: () => {
      calls.length = 0;
    },
  };
}

/** Lets pending promise callbacks run. */
export const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
