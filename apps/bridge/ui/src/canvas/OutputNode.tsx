import { memo } from 'react';
import { Handle, Position, type NodeProps, type Node } from '@xyflow/react';
import { useHandleUpdates } from './useHandleUpdates';
import { useAppStore, useAppStoreApi } from '../app/storeContext';
import { Switch } from '../controls/Switch';
import { DmxStrip } from './DmxStrip';
import { FOOTER_ROW, UNIVERSE_ROW } from './layout';
import type { OutputNodeData } from './nodeData';
import { ExpandArrow } from './SourceNode';
import { outputProtocol, padUniverse } from './texts';
import { NodeStandIn, useDrawnLate } from './NodeStandIn';

const NO_FRAMES: Record<number, Uint8Array> = {};

const outputOutline = ({ output, selected }: OutputNodeData) => (selected ? '#ffffff' : output.enabled ? '#ff6a2e' : '#555');

export const OutputNode = memo(function OutputNode({ id, data }: NodeProps<Node<OutputNodeData, 'outputNode'>>) {
  const late = useDrawnLate(data.shown);
  const store = useAppStoreApi();
  if (!data.shown) return <NodeStandIn kind="output" testId={`node-o${data.output.id}`} label={data.output.label} outline={outputOutline(data)} height={data.height} onSelect={() => store.getState().select('output', data.output.id)} />;
  return <OutputNodeBody id={id} data={data} late={late} />;
});

function OutputNodeBody({ id, data, late }: { id: string; data: OutputNodeData; late: boolean }) {
  const store = useAppStoreApi();
  const { output, expanded, universes, tops } = data;
  useHandleUpdates(id, tops, late);
  const frames = useAppStore((s) => (expanded ? s.outputFrames[output.id] : undefined) ?? NO_FRAMES);
  const actions = store.getState();
  const outline = outputOutline(data);
  return (
    <div className="node output-node" style={{ borderColor: outline }} data-testid={`node-o${output.id}`}>
      <div className="node-header" onClick={() => actions.select('output', output.id)}>
        <Switch size="small" on={output.enabled} title={output.enabled ? 'output armed' : 'output off'} onChange={() => actions.toggleOutput(output.id)} />
        <span className={`node-label${output.enabled ? '' : ' struck dim'}`} title={output.label}>{output.label}</span>
        <span className="dim protocol">{outputProtocol(output)}</span>
        <ExpandArrow expanded={expanded} onClick={() => {
          actions.select('output', output.id);
          actions.toggleOutputExpanded(output.id);
        }} />
      </div>
      {universes.map((row) => (
        <Handle
          key={row.universe}
          id={'u' + row.universe}
          type="target"
          position={Position.Left}
          isConnectableStart={expanded}
          style={{ top: tops.get('u' + row.universe) }}
          className="handle"
        />
      ))}
      <Handle id="new" type="target" position={Position.Left} style={{ top: tops.get('new') }} className="handle handle-new" />
      {expanded && (
        <>
          {universes.map((row) => (
            <div className="node-row" key={row.universe} style={{ height: UNIVERSE_ROW }}>
              <button
                type="button"
                className={`dot-button nodrag${row.armed ? ' on accent' : ''}`}
                title={row.armed ? 'universe armed — click to mute' : 'universe muted — click to arm'}
                onClick={() => actions.toggleOutputUniverse(output.id, row.universe)}
              />
              <span className={`universe-label${row.armed ? '' : ' struck dim'}`}>{padUniverse(row.universe)}</span>
              <DmxStrip frame={frames[row.universe]} height={11} />
            </div>
          ))}
          <div className="node-row map-here" style={{ height: FOOTER_ROW }}>
            + map here
          </div>
        </>
      )}
    </div>
  );
}
