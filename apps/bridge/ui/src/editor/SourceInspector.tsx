import { useAppStore, useAppStoreApi } from '../app/storeContext';
import type { Source } from '../model/graph';
import { UNIVERSE_RANGE } from '../model/graph';
import { Menu } from '../controls/Menu';
import { NumberField } from '../controls/NumberField';
import { Switch } from '../controls/Switch';
import { TextField } from '../controls/TextField';
import { UniverseField } from '../controls/UniverseField';
import { sourceProtocol } from '../canvas/texts';
import { interfaceOptions, Row } from './Row';
import { useGripReorder } from './useGripReorder';
import { SenderPicker } from '../discovery/Pickers';
import { unhandledKind } from '../model/protocols';

export function SourceInspector({ source }: { source: Source }) {
  const store = useAppStoreApi();
  const interfaces = useAppStore((s) => s.interfaces);
  const s = store.getState();
  const id = source.id;
  const grip = useGripReorder('source-universes', (from, to) => s.moveSourceUniverse(id, from, to));
  const [min, max] = UNIVERSE_RANGE[source.kind.kind];
  const full = source.universe_map.length >= 32;
  return (
    <div className="inspector-body">
      <Row name="label">
        <TextField
          label="label"
          value={source.label}
          onChange={(label) => s.updateSource(id, { label }, { coalesce: `source-label-${id}` })}
          onSettle={s.commitHistory}
        />
      </Row>
      <Row name="kind">{sourceProtocol(source)}</Row>
      <Row name="iface">
        <Menu label="iface" value={source.iface} options={interfaceOptions(interfaces, source.iface)} onChange={(iface) => s.updateSource(id, { iface })} />
      </Row>
      <Row name="port">
        <NumberField label="port" value={source.kind.port} min={0} max={65535} onChange={(port) => s.updateSource(id, { kind: { ...source.kind, port } })} />
      </Row>
      <Row name="enabled">
        <Switch on={source.enabled} label="enabled" onChange={(on) => s.updateSource(id, { enabled: on })} />
      </Row>
      <KindRows source={source} />
      <div className="section-head">
        universes
        <button type="button" className="add-button green" disabled={full} title={full ? 'all 32 slots used (max)' : 'add a universe'} onClick={() => s.addSourceUniverse(id)}>
          + add
        </button>
      </div>
      {source.universe_map.length === 0 && <div className="dim empty-text">none — “+ add” to receive a universe</div>}
      <div data-list="source-universes">
        {source.universe_map.map((t, i) => {
          const others = new Set(source.universe_map.filter((o) => o.local !== t.local).map((o) => o.wire));
          return (
            <div className="list-row" key={t.local} data-row-index={i}>
              <span className="grip" title="drag to reorder" {...grip(i)}>⠿</span>
              <span className="dim position">{i + 1}</span>
              <button
                type="button"
                className={`dot-button${t.enabled ? ' on' : ''}`}
                title={t.enabled ? 'on — click to mute' : 'muted — click to enable'}
                onClick={() => s.toggleSourceUniverse(id, t.local)}
              />
              <span className="dim">U</span>
              <UniverseField value={t.wire} min={min} max={max} excluded={others} label={`${source.label} universe (network)`} onChange={(wire) => s.setSourceUniverseWire(id, t.local, wire)} />
              <button type="button" className="icon-button" title="remove universe" onClick={() => s.removeSourceUniverse(id, t.local)}>
                ×
              </button>
            </div>
          );
        })}
      </div>
      <button type="button" className="remove-button" onClick={() => s.removeSource(id)}>
        remove source
      </button>
    </div>
  );
}

/** The rows only one protocol has, from the data of its kind. */
function KindRows({ source }: { source: Source }) {
  const store = useAppStoreApi();
  const kind = source.kind;
  switch (kind.kind) {
    case 'art_net':
      return (
        <Row name="polls">
          <label className="check-field">
            <input type="checkbox" checked={kind.answer_poll !== false} onChange={(e) => store.getState().setAnswerPoll(source.id, e.target.checked)} />
            Answer ArtPoll
          </label>
        </Row>
      );
    case 'sacn':
      return (
        <Row name="find">
          <SenderPicker source={source} />
        </Row>
      );
    case 'manet3':
      return null;
    default:
      return unhandledKind(kind);
  }
}
