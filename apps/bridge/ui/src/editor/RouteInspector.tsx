import { useAppStore, useAppStoreApi } from '../app/storeContext';
import type { MergePolicy, OnSignalLoss, Route, RoutingGraph } from '../model/graph';
import { DEFAULT_MODIFIERS, MAX_DURATION_MS, UNIVERSE_RANGE } from '../model/graph';
import { POLICIES, POLICY_ORDER, policyTraits } from '../model/policies';
import { inputTraits, protocolName } from '../model/protocols';
import { routeTargets } from '../model/edit';
import { AddMenu } from '../controls/AddMenu';
import { Menu } from '../controls/Menu';
import { NumberField } from '../controls/NumberField';
import { Slider } from '../controls/Slider';
import { Switch } from '../controls/Switch';
import { UniverseField } from '../controls/UniverseField';
import { inputName, outputLabel, outputProtocol, routeTitle } from '../canvas/texts';
import { Row } from './Row';
import { useGripReorder } from './useGripReorder';
import { sortedUnique } from '../model/universes';

const POLICY_MENU: { value: MergePolicy; label: string }[] = POLICY_ORDER.map((value) => ({ value, label: POLICIES[value].label }));

const LOSS: { value: OnSignalLoss; label: string }[] = [
  { value: 'hold_last_look', label: 'hold_last_look' },
  { value: 'snap_zero', label: 'snap_zero' },
  { value: 'fade_to_black', label: 'fade_to_black' },
];

/** The inspector's summary line: first input, further inputs, primary target. */
export function routeSummary(graph: RoutingGraph, route: Route) {
  return routeTitle(graph, route, ' · ');
}

/** Every (source, slot) pair that is not yet an input of the route, sources in order, slots ascending. */
export function inputCandidates(graph: RoutingGraph, route: Route, manet: boolean) {
  const out: { source: number; local: number; label: string }[] = [];
  for (const src of graph.sources) {
    if (!manet && inputTraits(src.kind.kind).gated) continue;
    const slots = sortedUnique(src.universe_map.map((t) => t.local));
    for (const local of slots) {
      if (route.inputs.some((i) => i.source === src.id && i.local_universe === local)) continue;
      out.push({ source: src.id, local, label: inputName(graph, src.id, local, ' · ') });
    }
  }
  return out;
}

/** Universes other targets (of any route) send on the output: not offered to this target. */
function takenElsewhere(graph: RoutingGraph, routeId: number, target: number, outputId: number): Set<number> {
  const taken = new Set<number>();
  for (const r of graph.routes) {
    routeTargets(r).forEach((t, i) => {
      if (t.output === outputId && !(r.id === routeId && i === target)) taken.add(t.out_universe);
    });
  }
  return taken;
}

export function RouteInspector({ route, graph }: { route: Route; graph: RoutingGraph }) {
  const store = useAppStoreApi();
  const manet = useAppStore((s) => s.manetEnabled);
  const advanced = useAppStore((s) => s.advancedOpen[route.id]) ?? { routing: false, output: false };
  const s = store.getState();
  const id = route.id;
  const grip = useGripReorder('route-inputs', (from, to) => s.moveRouteInput(id, from, to));
  const summary = routeSummary(graph, route);
  const policy = policyTraits(route.policy);
  const modifiers = route.modifiers ?? DEFAULT_MODIFIERS;
  const targets = routeTargets(route);

  return (
    <div className="inspector-body">
      <div className="route-summary">
        {summary.from}
        {summary.more > 0 && <span className="dim"> +{summary.more}</span>}
        {' → '}
        {summary.to}
      </div>

      <div className="section-head">
        inputs
        <AddMenu
          title="add a source universe"
          label="+ add"
          className="green"
          emptyText="no more universes"
          options={inputCandidates(graph, route, manet).map((c) => ({
            key: `${c.source}-${c.local}`,
            label: c.label,
            pick: () => s.addRouteInput(id, c.source, c.local),
          }))}
        />
      </div>
      {policy.oneAtATime && (
        <div className="list-row">
          <button type="button" className={`dot-button${route.manual_override === null ? ' on' : ''}`} title="failover by order" onClick={() => s.flipRoute(id, null)} />
          <span>auto — failover by order</span>
        </div>
      )}
      <div data-list="route-inputs">
        {route.inputs.map((input, i) => {
          const src = graph.sources.find((x) => x.id === input.source);
          const pinned = route.manual_override === i;
          return (
            <div className="list-row" key={i} data-row-index={i}>
              {policy.ranksInputs && (
                <>
                  <span className="grip" title="drag to reorder" {...grip(i)}>⠿</span>
                  <span className="dim position">{i + 1}</span>
                </>
              )}
              <button
                type="button"
                className={`dot-button${input.enabled ? ' on' : ''}`}
                title={input.enabled ? 'live — click to mute' : 'muted — click to enable'}
                onClick={() => s.setRouteInputEnabled(id, i, !input.enabled)}
              />
              <button type="button" className={`tag-button solo${input.solo ? ' on' : ''}`} title={input.solo ? 'soloed' : 'solo'} onClick={() => s.setRouteInputSolo(id, i, !input.solo)}>
                S
              </button>
              {policy.oneAtATime && (
                <button
                  type="button"
                  className={`pin-button${pinned ? ' pinned' : ''}`}
                  title={pinned ? 'active (click for auto)' : 'pin active'}
                  onClick={() => s.flipRoute(id, pinned ? null : i)}
                >
                  {pinned ? '●' : ''}
                </button>
              )}
              <span className={`input-label${input.enabled ? '' : ' struck dim'}`}>
                {inputName(graph, input.source, input.local_universe, ' · ')}
              </span>
              {route.policy === 'priority' && src && inputTraits(src.kind.kind).wirePriority && (
                <button
                  type="button"
                  className={`tag-button wire-priority${input.honor_priority ? ' on' : ''}`}
                  title={
                    input.honor_priority
                      ? `using ${protocolName(src.kind.kind)} wire priority`
                      : `honor ${protocolName(src.kind.kind)} wire-priority byte`
                  }
                  onClick={() => s.setRouteInputHonorPriority(id, i, !input.honor_priority)}
                >
                  P
                </button>
              )}
              {route.inputs.length > 1 && (
                <button type="button" className="icon-button" title="remove input" onClick={() => s.removeRouteInput(id, i)}>
                  ✕
                </button>
              )}
            </div>
          );
        })}
      </div>

      <div className="section-head">routing</div>
      <Row name="combine">
        <Menu label="combine" value={route.policy} options={POLICY_MENU} onChange={(p) => s.setPolicy(id, p)} />
      </Row>
      <div className="policy-text dim">{policy.description}</div>
      <button type="button" className="advanced-toggle" aria-expanded={advanced.routing} onClick={() => s.toggleAdvanced(id, 'routing')}>
        {advanced.routing ? '▾' : '▸'} advanced
      </button>
      {advanced.routing && (
        <>
          <Row name="failover ttl">
            <NumberField label="failover ttl" value={route.failover.ttl_ms} min={0} max={MAX_DURATION_MS} onChange={(ttl_ms) => s.setFailover(id, { ttl_ms })} />
          </Row>
          <Row name="on loss">
            <Menu label="on loss" value={route.failover.on_signal_loss} options={LOSS} onChange={(on_signal_loss) => s.setFailover(id, { on_signal_loss })} />
          </Row>
          <Row name="auto return">
            <Switch on={route.failover.auto_return} label="auto return" onChange={(auto_return) => s.setFailover(id, { auto_return })} />
          </Row>
          <Row name="fade on switch">
            <NumberField label="fade on switch" value={route.failover.xfade_ms} min={0} max={MAX_DURATION_MS} onChange={(xfade_ms) => s.setFailover(id, { xfade_ms })} />
          </Row>
        </>
      )}

      <div className="section-head">
        output
        <AddMenu
          title="also send to another output"
          label="+ output"
          className="green"
          emptyText="no outputs"
          options={graph.outputs.map((o) => {
            const k = targets.filter((t) => t.output === o.id).length;
            return { key: String(o.id), label: `${o.label} · ${outputProtocol(o)}${k > 0 ? ` (+${k})` : ''}`, pick: () => s.addRouteOutput(id, o.id) };
          })}
        />
      </div>
      <Row name="level">
        <Slider
          label="output level"
          value={route.master}
          min={0}
          max={255}
          onChange={(master) => s.updateRoute(id, { master }, { coalesce: `route-master-${id}` })}
          onEnd={() => s.commitHistory()}
        />
        <span className="slider-value">{route.master}</span>
      </Row>
      <button type="button" className="advanced-toggle" aria-expanded={advanced.output} onClick={() => s.toggleAdvanced(id, 'output')}>
        {advanced.output ? '▾' : '▸'} advanced
      </button>
      {advanced.output && (
        <>
          <Row name="invert">
            <Switch on={modifiers.invert} label="invert" onChange={(invert) => s.setModifiers(id, { invert })} />
          </Row>
          <Row name="max (clamp)">
            <NumberField label="max (clamp)" value={modifiers.limit} min={0} max={255} onChange={(limit) => s.setModifiers(id, { limit })} />
          </Row>
          <Row name="channel range">
            <NumberField label="channel range from" className="short" value={modifiers.range_from} min={1} max={512} onChange={(range_from) => s.setModifiers(id, { range_from })} />
            <span className="dim"> – </span>
            <NumberField label="channel range to" className="short" value={modifiers.range_to} min={1} max={512} onChange={(range_to) => s.setModifiers(id, { range_to })} />
          </Row>
        </>
      )}
      {targets.map((t, i) => {
        const out = graph.outputs.find((o) => o.id === t.output);
        const [min, max] = UNIVERSE_RANGE[out?.kind ?? 'art_net'];
        return (
          <div className="list-row" key={i}>
            <button
              type="button"
              className={`dot-button accent${t.enabled ? ' on' : ''}`}
              title={t.enabled ? 'armed — click to mute' : 'muted — click to arm'}
              onClick={() => s.setRouteOutputEnabled(id, i, !t.enabled)}
            />
            <span className={`input-label${t.enabled ? '' : ' struck dim'}`}>{outputLabel(graph, t.output)}</span>
            <span className="dim">U</span>
            <UniverseField
              value={t.out_universe}
              min={min}
              max={max}
              excluded={takenElsewhere(graph, id, i, t.output)}
              label="output universe"
              onChange={(u) => s.setRouteOutputUniverse(id, i, u)}
            />
            {targets.length > 1 && (
              <button type="button" className="icon-button" title="remove output" onClick={() => s.removeRouteOutput(id, i)}>
                ✕
              </button>
            )}
          </div>
        );
      })}
      <button type="button" className="remove-button" onClick={() => s.removeRoute(id)}>
        remove mapping
      </button>
    </div>
  );
}
