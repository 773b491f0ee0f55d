// Brings a graph that arrived from outside (the shell, a project file opened in the browser) into the
// form the view holds: keys in declared order, defaulted fields filled in, policy aliases written as
// "single", unknown keys dropped - what the engine's reader and writer would make of it. Values of
// the wrong type are carried as they are; judging them is the shell's validation.

import type {
  Failover,
  Master,
  Modifiers,
  NodePositions,
  Output,
  Route,
  RouteInput,
  RouteTarget,
  RoutingGraph,
  Source,
  SourceKind,
  SourceKindTag,
  UniverseTap,
} from './graph';
import { DEFAULT_MODIFIERS } from './graph';
import { policyOfAlias } from './policies';

type Obj = Record<string, unknown>;

function obj(value: unknown): Obj {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Obj) : {};
}

function list(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

/** Copies `keys` from `from` in the given order; absent keys take `defaults` or stay absent. */
function pick<T>(from: Obj, keys: readonly string[], defaults: Obj = {}): T {
  const out: Obj = {};
  for (const key of keys) {
    if (key in from && from[key] !== undefined) out[key] = from[key];
    else if (key in defaults) out[key] = defaults[key];
  }
  return out as T;
}


/** The keys of each source kind, in the engine's order. */
const KIND_KEYS: Record<SourceKindTag, readonly string[]> = {
  manet3: ['kind', 'groups', 'port'],
  art_net: ['kind', 'port', 'answer_poll'],
  sacn: ['kind', 'port', 'universes'],
};

function sourceKind(value: unknown): SourceKind {
  const k = obj(value);
  const tag = k.kind;
  // a kind no protocol has is carried as it is, for the shell to refuse by name
  if (typeof tag !== 'string' || !Object.hasOwn(KIND_KEYS, tag)) return k as unknown as SourceKind;
  const out = pick<Obj>(k, KIND_KEYS[tag as SourceKindTag]);
  // the engine writes the flag only when polls go unanswered
  if (out.answer_poll === true) delete out.answer_poll;
  return out as unknown as SourceKind;
}

function tap(value: unknown): UniverseTap {
  return pick(obj(value), ['wire', 'local', 'enabled'], { enabled: true });
}

function source(value: unknown): Source {
  const s = obj(value);
  // lists default to empty so that a damaged file cannot break the views; the shell still judges it
  const out = pick<Source>(s, ['id', 'label', 'kind', 'iface', 'enabled', 'universe_map'], { universe_map: [] });
  if ('kind' in out) out.kind = sourceKind(s.kind);
  out.universe_map = list(s.universe_map).map(tap);
  return out;
}

function output(value: unknown): Output {
  const o = obj(value);
  const out = pick<Output>(o, ['id', 'label', 'kind', 'iface', 'target', 'port', 'enabled', 'priority', 'patch', 'sync_universe'], {
    patch: null,
  });
  // no synchronization is written as no field
  if (out.sync_universe === null) delete out.sync_universe;
  if (out.patch !== null && typeof out.patch === 'object') out.patch = pick(obj(out.patch), ['id']);
  const target = o.target;
  if (target !== null && typeof target === 'object') out.target = pick(obj(target), ['unicast']);
  return out;
}

function routeInput(value: unknown): RouteInput {
  return pick(obj(value), ['source', 'local_universe', 'scale', 'honor_priority', 'enabled', 'solo'], { solo: false });
}

function routeTarget(value: unknown): RouteTarget {
  return pick(obj(value), ['output', 'out_universe', 'enabled'], { enabled: true });
}

function route(value: unknown): Route {
  const r = obj(value);
  const out = pick<Route>(
    r,
    [
      'id',
      'output',
      'out_universe',
      'output_enabled',
      'policy',
      'inputs',
      'master',
      'failover',
      'manual_override',
      'enabled',
      'mirrors',
      'modifiers',
    ],
    { output_enabled: true, inputs: [], manual_override: null, mirrors: [], modifiers: { ...DEFAULT_MODIFIERS } },
  );
  const aliased = typeof out.policy === 'string' ? policyOfAlias(out.policy) : null;
  if (aliased !== null) out.policy = aliased;
  out.inputs = list(r.inputs).map(routeInput);
  if ('failover' in out) out.failover = pick<Failover>(obj(r.failover), ['ttl_ms', 'on_signal_loss', 'auto_return', 'xfade_ms']);
  out.mirrors = list(out.mirrors).map(routeTarget);
  out.modifiers = pick<Modifiers>(obj(out.modifiers), ['invert', 'limit', 'range_from', 'range_to']);
  return out;
}

/** Positions sorted by key in byte order, as the engine writes them; undefined when empty. */
export function sortedView(view: unknown): NodePositions | undefined {
  const entries = Object.entries(obj(view)).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  if (entries.length === 0) return undefined;
  const out: NodePositions = {};
  for (const [key, pos] of entries) out[key] = pos as [number, number];
  return out;
}

export function normalizeGraph(value: unknown): RoutingGraph {
  const g = obj(value);
  const out = pick<RoutingGraph>(g, ['version', 'sources', 'outputs', 'routes', 'master', 'frame_hz'], {
    sources: [],
    outputs: [],
    routes: [],
  });
  out.sources = list(g.sources).map(source);
  out.outputs = list(g.outputs).map(output);
  out.routes = list(g.routes).map(route);
  if ('master' in out) out.master = pick<Master>(obj(g.master), ['level', 'blackout', 'fade_ms']);
  const view = sortedView(g.view);
  if (view) out.view = view;
  return out;
}
