// Names the canvas and the inspectors show for graph items. Missing items read "?".

import type { MergePolicy, Output, Route, RoutingGraph, Source } from '../model/graph';
import { POLICIES, POLICY_ORDER } from '../model/policies';
import { protocolName } from '../model/protocols';

export const POLICY_SHORT = Object.fromEntries(POLICY_ORDER.map((p) => [p, POLICIES[p].short])) as Record<MergePolicy, string>;

export function outputLabel(graph: RoutingGraph, id: number): string {
  return graph.outputs.find((o) => o.id === id)?.label ?? '?';
}

export function sourceProtocol(source: Source): string {
  return protocolName(source.kind.kind);
}

export function outputProtocol(output: Output): string {
  return protocolName(output.kind);
}

/**
 * A source slot as the technician knows it: the source's label and the universe it receives on the
 * wire ("FOH Desk·U1" for sACN universe 1 on slot 0). A slot without a tap shows its slot number.
 */
export function inputName(graph: RoutingGraph, sourceId: number, local: number, sep = '·'): string {
  const source = graph.sources.find((s) => s.id === sourceId);
  const tap = source?.universe_map.find((t) => t.local === local);
  return `${source?.label ?? '?'}${sep}${tap ? `U${tap.wire}` : `slot ${local}`}`;
}

/** The parts of a route's title: first input, further inputs, primary target. */
export interface RouteTitle {
  from: string;
  more: number;
  to: string;
}

/** A name cut into the label, which may be shortened, and the universe part, which stays whole. */
export function splitName(name: string): { label: string; universe: string } {
  const at = name.lastIndexOf('·');
  return at < 0 ? { label: name, universe: '' } : { label: name.slice(0, at), universe: name.slice(at) };
}

/** A route's title in one line of text, as its tooltip shows it whole. */
export function routeTitleText(title: RouteTitle, policy: MergePolicy): string {
  return `${title.from}${title.more > 0 ? ` +${title.more}` : ''} → ${title.to} ${POLICY_SHORT[policy]}`;
}

/** The canvas writes "Desk·U4", the inspector's summary "Desk · U4" for the input side. */
export function routeTitle(graph: RoutingGraph, route: Route, fromSep = '·'): RouteTitle {
  const first = route.inputs[0];
  const from = first ? inputName(graph, first.source, first.local_universe, fromSep) : '?';
  return {
    from,
    more: Math.max(0, route.inputs.length - 1),
    to: `${outputLabel(graph, route.output)}·U${route.out_universe}`,
  };
}

/** "U05": an output universe as its row shows it. */
export function padUniverse(u: number): string {
  return 'U' + String(u).padStart(2, '0');
}
