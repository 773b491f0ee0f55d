import { memo } from 'react';
import { Handle, Position, type NodeProps, type Node } from '@xyflow/react';
import { useHandleUpdates } from './useHandleUpdates';
import { useAppStore, useAppStoreApi } from '../app/storeContext';
import { UNIVERSE_RANGE } from '../model/graph';
import { Switch } from '../controls/Switch';
import { UniverseField } from '../controls/UniverseField';
import { DmxStrip } from './DmxStrip';
import { UNIVERSE_ROW } from './layout';
import type { SourceNodeData } from './nodeData';
import { distinctSlots } from './visible';
import { NodeStandIn, useDrawnLate } from './NodeStandIn';

const NO_FRAMES: Record<number, Uint8Array> = {};

const sourceOutline = ({ source, selected }: SourceNodeData) => (selected ? '#ffffff' : source.enabled ? '#3b82f6' : '#555');

export const SourceNode = memo(function SourceNode({ id, data }: NodeProps<Node<SourceNodeData, 'sourceNode'>>) {
  const late = useDrawnLate(data.shown);
  const store = useAppStoreApi();
  if (!data.shown) return <NodeStandIn kind="source" testId={`node-s${data.source.id}`} label={data.source.label} outline={sourceOutline(data)} height={data.height} onSelect={() => store.getState().select('source', data.source.id)} />;
  return <SourceNodeBody id={id} data={data} late={late} />;
});

function SourceNodeBody({ id, data, late }: { id: string; data: SourceNodeData; late: boolean }) {
  const store = useAppStoreApi();
  const { source, expanded, tops } = data;
  useHandleUpdates(id, tops, late);
  const rowHandles = new Set(expanded ? source.universe_map.map((t) => 'u' + t.local) : []);
  const frames = useAppStore((s) => (expanded ? s.sourceFrames[source.id] : undefined) ?? NO_FRAMES);
  const actions = store.getState();
  const full = distinctSlots(source) >= 32;
  const [min, max] = UNIVERSE_RANGE[source.kind.kind];
  const outline = sourceOutline(data);
  return (
    <div className="node source-node" style={{ borderColor: outline }} data-testid={`node-s${source.id}`}>
      <div className="node-header" onClick={() => actions.select('source', source.id)}>
        <Switch size="small" on={source.enabled} title={source.enabled ? 'source on' : 'source off'} onChange={(on) => actions.updateSource(source.id, { enabled: on })} />
        <span className={`node-label${source.enabled ? '' : ' struck dim'}`} title={source.label}>{source.label}</span>
        <button
          type="button"
          className="icon-button nodrag"
          disabled={full}
          title={full ? 'all 32 universes mapped (max)' : 'add universe'}
          onClick={(e) => {
            e.stopPropagation();
            actions.addSourceUniverse(source.id);
          }}
        >
          +
        </button>
        <ExpandArrow expanded={expanded} onClick={() => {
          actions.select('source', source.id);
          actions.toggleSourceExpanded(source.id);
        }} />
      </div>
      {/* stacked at the header while collapsed: they only anchor the edges, so unwired slots need none */}
      {[...tops].filter(([h]) => !rowHandles.has(h)).map(([h, top]) => (
        <Handle key={h} id={h} type="source" position={Position.Right} isConnectableStart={false} style={{ top }} className="handle" />
      ))}
      {expanded && source.universe_map.length === 0 && <div className="node-row dim">no universes</div>}
      {expanded &&
        source.universe_map.map((t, i) => {
          const others = new Set(source.universe_map.filter((o) => o.local !== t.local).map((o) => o.wire));
          return (
            <div className={`node-row${i % 2 ? ' shaded' : ''}`} key={t.local} style={{ height: UNIVERSE_ROW }}>
              <button
                type="button"
                className={`dot-button nodrag${t.enabled ? ' on' : ''}`}
                title={t.enabled ? 'universe on — click to mute' : 'universe muted — click to enable'}
                onClick={() => actions.toggleSourceUniverse(source.id, t.local)}
              />
              <DmxStrip frame={frames[t.local]} height={11} />
              <span className="dim">U</span>
              <UniverseField
                value={t.wire}
                min={min}
                max={max}
                excluded={others}
                label={`${source.label} universe (network)`}
                onChange={(wire) => actions.setSourceUniverseWire(source.id, t.local, wire)}
              />
              <button type="button" className="icon-button nodrag" title="remove universe" onClick={() => actions.removeSourceUniverse(source.id, t.local)}>
                ×
              </button>
              <Handle id={'u' + t.local} type="source" position={Position.Right} style={{ top: tops.get('u' + t.local) }} className="handle" />
            </div>
          );
        })}
    </div>
  );
}

export function ExpandArrow({ expanded, onClick }: { expanded: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      className="icon-button expand nodrag"
      title={expanded ? 'collapse' : 'expand'}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
    >
      {expanded ? '▾' : '▸'}
    </button>
  );
}
