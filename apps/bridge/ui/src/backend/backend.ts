// The only code that talks to the shell: one function per command, and event subscription.
// Every function resolves with the command's result or rejects with an Error holding its text.

import type { RoutingGraph } from '../model/graph';
import { type ShellChannel, type Unsubscribe, detectShellChannel } from './shellChannel';
import type { EventName, EventPayloads } from './events';

export interface IfaceInfo {
  name: string;
  ipv4: string | null;
  up: boolean;
  loopback: boolean;
}

export interface ProjectDoc {
  path: string;
  graph: RoutingGraph;
}

export interface Features {
  manet: boolean;
}

/** A newer release found by the shell's updater. */
export interface UpdateInfo {
  version: string;
  notes?: string | null;
}

/** Outside the desktop application there is no shell to call. */
export const NO_SHELL = 'not running inside the Plivon application';

export function createBackend(channel: ShellChannel | null) {
  const call = <T>(command: string, args?: Record<string, unknown>): Promise<T> =>
    channel ? (channel.invoke(command, args ?? {}) as Promise<T>) : Promise.reject(new Error(NO_SHELL));

  return {
    /** True when the channel to the shell was present at load. */
    desktop: channel !== null,

    listen<E extends EventName>(event: E, handler: (payload: EventPayloads[E]) => void): Unsubscribe {
      if (!channel) throw new Error(NO_SHELL);
      return channel.listen(event, handler as (payload: unknown) => void);
    },

    // routing graph and engine
    getRoutingGraph: () => call<RoutingGraph>('get_routing_graph'),
    setRoutingGraph: (graph: RoutingGraph) => call<null>('set_routing_graph', { graph }),
    getEngineStatus: () => call<{ running: boolean }>('get_engine_status'),
    getRunning: () => call<boolean>('get_running'),
    startEngine: () => call<null>('start_engine'),
    stopEngine: () => call<null>('stop_engine'),

    // the window: the page cannot move it itself
    startWindowDrag: () => call<null>('start_window_drag'),

    // monitoring subscriptions
    /** The debugger's dump; `source` picks the source it shows (the first when none is named). */
    setDmxSubscribe: (on: boolean, source: number | null = null) =>
      call<null>('set_dmx_subscribe', source === null ? { on } : { on, source }),
    setRouteDmx: (routes: number[]) => call<null>('set_route_dmx', { routes }),
    setSourceDmx: (sources: number[]) => call<null>('set_source_dmx', { sources }),
    setOutputDmx: (outputs: number[]) => call<null>('set_output_dmx', { outputs }),

    // Commands of the older bridge-configuration view (start_bridge, its configuration and per-protocol
    // switches). No screen calls them: screens edit the graph and send it whole.
    startBridge: () => call<null>('start_bridge'),
    stopBridge: () => call<null>('stop_bridge'),
    getConfig: () => call<unknown>('get_config'),
    setConfig: (config: unknown) => call<null>('set_config', { config }),
    setOutputEnabled: (protocol: string, enabled: boolean) => call<null>('set_output_enabled', { protocol, enabled }),
    setUniverseTarget: (protocol: string, universe: number, target: number) =>
      call<null>('set_universe_target', { protocol, universe, target }),

    listInterfaces: () => call<IfaceInfo[]>('list_interfaces'),
    /** Art-Net nodes and sACN senders seen lately; asking also keeps the shell polling for nodes. */
    getDiscovery: () => call<unknown>('get_discovery'),
    setDirty: (dirty: boolean) => call<null>('set_dirty', { dirty }),
    openDebugger: () => call<null>('open_debugger'),

    // projects, features, quitting
    newProject: () => call<RoutingGraph>('new_project'),
    openProject: () => call<ProjectDoc | null>('open_project'),
    openProjectPath: (path: string) => call<ProjectDoc>('open_project_path', { path }),
    saveProject: (path: string) => call<null>('save_project', { path }),
    saveProjectAs: (defaultName: string) => call<string | null>('save_project_as', { defaultName }),
    confirmDiscard: () => call<boolean>('confirm_discard'),
    getFeatures: () => call<Features>('get_features'),
    setManetEnabled: (enabled: boolean) => call<null>('set_manet_enabled', { enabled }),
    allowQuit: () => call<null>('allow_quit'),

    // updates (the shell holds the access token and the verifying key) and the hidden panel
    checkUpdate: () => call<UpdateInfo | null>('check_update'),
    installUpdate: () => call<null>('install_update'),
    restartApp: () => call<null>('restart_app'),
    /** The installation's expected passcode digest (SHA-256, lower-case hex), or null when none is set. */
    getPanelDigest: () => call<string | null>('get_panel_digest'),
  };
}

export type Backend = ReturnType<typeof createBackend>;

/** The backend of this page, decided once at load. */
export function loadBackend(win: unknown = globalThis): Backend {
  return createBackend(detectShellChannel(win));
}
