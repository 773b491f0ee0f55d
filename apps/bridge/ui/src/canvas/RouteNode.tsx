import { memo } from 'react';
import { Handle, Position, type NodeProps, type Node } from '@xyflow/react';
import { useHandleUpdates } from './useHandleUpdates';
import { useAppStore, useAppStoreApi } from '../app/storeContext';
import { routeTargets } from '../model/edit';
import { DmxStrip } from './DmxStrip';
import { ACCENT } from './edges';
import { INPUT_ROW, SECTION_LABEL, STRIP_ROW, TARGET_ROW } from './layout';
import type { RouteNodeData } from './nodeData';
import { ExpandArrow } from './SourceNode';
import { POLICY_SHORT, routeTitleText, splitName } from './texts';
import { NodeStandIn, useDrawnLate } from './NodeStandIn';

export const RouteNode = memo(function RouteNode({ id, data }: NodeProps<Node<RouteNodeData, 'routeNode'>>) {
  const late = useDrawnLate(data.shown);
  const store = useAppStoreApi();
  if (!data.shown) {
    // whether the route is live shows on its edges, and on the node once drawn in full
    const outline = data.selected ? '#ffffff' : data.route.enabled ? '#6b6b6b' : '#444';
    return <NodeStandIn kind="route" testId={`node-m${data.route.id}`} label={routeTitleText(data.title, data.route.policy)} outline={outline} height={data.height} onSelect={() => store.getState().select('route', data.route.id)} />;
  }
  return <RouteNodeBody id={id} data={data} late={late} />;
});

function RouteNodeBody({ id, data, late }: { id: string; data: RouteNodeData; late: boolean }) {
  const store = useAppStoreApi();
  const { route, expanded, selected, title, inputLabels, targetLabels, tops } = data;
  useHandleUpdates(id, tops, late);
  const active = useAppStore((s) => s.routeActive[route.id]?.active ?? null);
  const frames = useAppStore((s) => (expanded ? s.frames[route.id] : undefined));
  const actions = store.getState();
  const live = active !== null;
  const outline = selected ? '#ffffff' : live ? ACCENT : route.enabled ? '#6b6b6b' : '#444';
  const single = route.policy === 'single';
  const pinned = route.manual_override;
  const targets = routeTargets(route);
  const from = splitName(title.from);
  const to = splitName(title.to);

  return (
    <div className="node route-node" style={{ borderColor: outline }} data-testid={`node-m${route.id}`}>
      <div className="node-header" onClick={() => actions.select('route', route.id)}>
        <span className={`status-dot${live ? ' live' : ''}`} />
        {/* the labels give way to a narrow node; universes and policy always show */}
        <span className="node-label route-title" title={routeTitleText(title, route.policy)}>
          <span className="title-label from">{from.label}</span>
          <span className="title-fixed">{from.universe}</span>
          {title.more > 0 && <span className="title-fixed dim">+{title.more}</span>}
          <span className="title-fixed dim">&nbsp;→&nbsp;</span>
          <span className="title-label">{to.label}</span>
          <span className="title-fixed">{to.universe}</span>
          <span className="title-fixed dim">&nbsp;{POLICY_SHORT[route.policy]}</span>
        </span>
        <ExpandArrow expanded={expanded} onClick={() => actions.toggleExpanded(route.id)} />
      </div>
      {route.inputs.map((input, i) => (
        <Handle
          key={i}
          id={'in' + i}
          type="target"
          position={Position.Left}
          isConnectableStart={expanded}
          style={{ top: tops.get('in' + i), background: input.enabled ? ACCENT : '#6b6b6b' }}
          className="handle"
        />
      ))}
      <Handle id="out" type="source" position={Position.Right} style={{ top: tops.get('out') }} className="handle" />
      {expanded && (
        <>
          <div className="section-label" style={{ height: SECTION_LABEL }}>input</div>
          {route.inputs.map((input, i) => (
            <div key={i}>
              <div className="node-row" style={{ height: INPUT_ROW }}>
                {single && <PinButton index={i} pinned={pinned} active={active} routeId={route.id} />}
                <span className={input.enabled ? '' : 'struck dim'}>{inputLabels[i]}</span>
              </div>
              <div className="strip-row" style={{ height: STRIP_ROW }}>
                <DmxStrip frame={frames?.inputs[i]} height={12} />
              </div>
            </div>
          ))}
          <div className="section-label" style={{ height: SECTION_LABEL }}>output</div>
          {targets.map((t, i) => (
            <div className="node-row" key={i} style={{ height: TARGET_ROW }}>
              <span className={`status-dot${t.enabled ? ' armed' : ''}`} />
              <span className={t.enabled ? '' : 'struck dim'}>{targetLabels[i]}</span>
            </div>
          ))}
          <div className="strip-row" style={{ height: STRIP_ROW }}>
            <DmxStrip frame={frames?.output} height={12} />
          </div>
        </>
      )}
    </div>
  );
}

function PinButton({ index, pinned, active, routeId }: { index: number; pinned: number | null; active: number | null; routeId: number }) {
  const store = useAppStoreApi();
  const flip = store.getState().flipRoute;
  if (pinned === index) {
    return (
      <button type="button" className="pin-button nodrag pinned" title="pinned active — click for auto failover" onClick={() => flip(routeId, null)}>
        ●
      </button>
    );
  }
  const liveNow = pinned === null && active === index;
  return (
    <button
      type="button"
      className={`pin-button nodrag${liveNow ? ' live' : ''}`}
      title={liveNow ? 'live now (auto) — click to pin' : 'switch to this input'}
      onClick={() => flip(routeId, index)}
    >
      {liveNow ? '●' : ''}
    </button>
  );
}
