import { useEffect, useState } from 'react';
import { useAppStore, useAppStoreApi } from '../app/storeContext';
import type { Output, Target } from '../model/graph';
import { UNIVERSE_RANGE } from '../model/graph';
import { outputTraits } from '../model/protocols';
import { usedUniverses } from '../model/universes';
import { UniverseField } from '../controls/UniverseField';
import { NodePicker } from '../discovery/Pickers';
import { Menu } from '../controls/Menu';
import { NumberField } from '../controls/NumberField';
import { Switch } from '../controls/Switch';
import { TextField } from '../controls/TextField';
import { isUndoKey } from '../controls/undoKey';
import { outputProtocol } from '../canvas/texts';
import { isIpv4 } from './ipv4';
import { interfaceOptions, Row } from './Row';

const DEFAULT_UNICAST = '192.168.1.255';

function targetValue(target: Target): string {
  return typeof target === 'string' ? target : 'unicast';
}

export function OutputInspector({ output }: { output: Output }) {
  const store = useAppStoreApi();
  const interfaces = useAppStore((s) => s.interfaces);
  const graph = useAppStore((s) => s.graph);
  const s = store.getState();
  const id = output.id;
  const traits = outputTraits(output.kind);
  const unicast = typeof output.target === 'object' ? output.target.unicast : null;
  const targets = traits.targets.map((value) => ({ value, label: value }));
  return (
    <div className="inspector-body">
      <Row name="label">
        <TextField
          label="label"
          value={output.label}
          onChange={(label) => s.updateOutput(id, { label }, { coalesce: `output-label-${id}` })}
          onSettle={s.commitHistory}
        />
      </Row>
      <Row name="kind">{outputProtocol(output)}</Row>
      <Row name="iface">
        <Menu label="iface" value={output.iface} options={interfaceOptions(interfaces, output.iface)} onChange={(iface) => s.updateOutput(id, { iface })} />
      </Row>
      <Row name="target">
        <Menu
          label="target"
          value={targetValue(output.target)}
          options={targets}
          onChange={(v) => {
            if (v === 'unicast') s.updateOutput(id, { target: { unicast: unicast ?? DEFAULT_UNICAST } });
            else s.updateOutput(id, { target: v as Target });
          }}
        />
      </Row>
      {unicast !== null && (
        <Row name="ip">
          <IpField value={unicast} onChange={(ip) => s.updateOutput(id, { target: { unicast: ip } })} />
        </Row>
      )}
      {traits.nodePicker && (
        <Row name="find">
          <NodePicker output={output} />
        </Row>
      )}
      <Row name="port">
        <NumberField label="port" value={output.port} min={0} max={65535} onChange={(port) => s.updateOutput(id, { port })} />
      </Row>
      {traits.priority && (
        <Row name="priority">
          <NumberField label="priority" value={output.priority} min={0} max={200} onChange={(priority) => s.updateOutput(id, { priority })} />
        </Row>
      )}
      {traits.sync && graph && (
        <Row name="sync">
          <UniverseField
            value={output.sync_universe ?? null}
            min={UNIVERSE_RANGE[output.kind][0]}
            max={UNIVERSE_RANGE[output.kind][1]}
            excluded={usedUniverses(graph, id)}
            label="Sync universe"
            onChange={(u) => s.setSyncUniverse(id, u)}
            onClear={() => s.setSyncUniverse(id, null)}
          />
          {output.sync_universe === undefined && <span className="dim sync-off">off</span>}
        </Row>
      )}
      <Row name="armed">
        <Switch on={output.enabled} label="armed" onChange={(on) => s.updateOutput(id, { enabled: on })} />
      </Row>
      <button type="button" className="remove-button" onClick={() => s.removeOutput(id)}>
        remove output
      </button>
    </div>
  );
}

/**
 * The unicast address is typed freely; the graph takes it once it is a complete IPv4 address, on
 * Enter or leaving the field. An incomplete address is marked and, on leaving, the stored one returns.
 */
function IpField({ value, onChange }: { value: string; onChange: (ip: string) => void }) {
  const [draft, setDraft] = useState(value);
  const [focused, setFocused] = useState(false);
  useEffect(() => {
    if (!focused) setDraft(value);
  }, [value, focused]);
  const complete = isIpv4(draft.trim());
  const commit = () => {
    const ip = draft.trim();
    if (isIpv4(ip)) {
      if (ip !== value) onChange(ip);
    } else setDraft(value);
  };
  return (
    <span className="ip-field">
      <input
        className={`text-field${complete ? '' : ' invalid'}`}
        aria-label="ip"
        aria-invalid={!complete}
        data-undo="graph"
        value={draft}
        onFocus={() => setFocused(true)}
        onChange={(e) => setDraft(e.target.value.replace(/[^\d.]/g, ''))}
        onBlur={() => {
          setFocused(false);
          commit();
        }}
        onKeyDown={(e) => {
          if (e.key === 'Enter') e.currentTarget.blur();
          else if (isUndoKey(e) && draft !== value) {
            // typing not yet taken is what this undo takes back
            e.preventDefault();
            setDraft(value);
          }
        }}
      />
      {!complete && <span className="field-hint">enter a whole IPv4 address, e.g. 192.168.1.20</span>}
    </span>
  );
}
