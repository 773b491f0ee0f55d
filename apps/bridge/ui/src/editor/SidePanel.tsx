import { useAppStore, useAppStoreApi } from '../app/storeContext';
import { AddMenu } from '../controls/AddMenu';
import { inputTraits, OUTPUT_KINDS, PROTOCOLS, SOURCE_KINDS } from '../model/protocols';
import { outputProtocol, sourceProtocol } from '../canvas/texts';
import { focusInspector, isActivation } from './focus';
import type { KeyboardEvent } from 'react';

/** Tab from the selected row goes on to the inspector that shows it. */
function tabToInspector(e: KeyboardEvent, selected: boolean) {
  if (e.key === 'Tab' && !e.shiftKey && selected && focusInspector()) e.preventDefault();
}

export function SidePanel() {
  const store = useAppStoreApi();
  const graph = useAppStore((s) => s.graph);
  const manet = useAppStore((s) => s.manetEnabled);
  const selection = useAppStore((s) => s.selection);
  const s = store.getState();
  if (!graph) return <aside className="side-panel dim panel-empty">not connected</aside>;
  const isSel = (kind: string, id: number) => selection.kind === kind && selection.id === id;
  const sourceKinds = SOURCE_KINDS.filter((kind) => manet || !PROTOCOLS[kind].input.gated).map((kind) => ({
    key: kind,
    label: PROTOCOLS[kind].input.addText,
    pick: () => s.addSource(kind),
  }));
  const outputKinds = OUTPUT_KINDS.map((kind) => ({ key: kind, label: PROTOCOLS[kind].output.addText, pick: () => s.addOutput(kind) }));
  return (
    <aside className="side-panel">
      <div className="panel-header">
        Sources
        <AddMenu title="add source" options={sourceKinds} />
      </div>
      {graph.sources
        .filter((src) => manet || !inputTraits(src.kind.kind).gated)
        .map((src) => (
          <button
            type="button"
            key={src.id}
            className={`panel-row${isSel('source', src.id) ? ' selected' : ''}`}
            title={src.label}
            onClick={() => s.select('source', src.id)}
            onKeyDown={(e) => tabToInspector(e, isSel('source', src.id))}
          >
            <span className={`status-dot${src.enabled ? ' live' : ''}`} />
            <span className="panel-label">{src.label}</span>
            <span className="dim">· {sourceProtocol(src)}</span>
          </button>
        ))}
      <div className="panel-header">
        Outputs
        <AddMenu title="add output" options={outputKinds} />
      </div>
      {graph.outputs.map((out) => (
        <div
          key={out.id}
          role="button"
          tabIndex={0}
          className={`panel-row${isSel('output', out.id) ? ' selected' : ''}`}
          title={out.label}
          onClick={() => s.select('output', out.id)}
          onKeyDown={(e) => {
            if (e.target === e.currentTarget && isActivation(e.key)) {
              e.preventDefault();
              s.select('output', out.id);
            } else tabToInspector(e, isSel('output', out.id));
          }}
        >
          <button
            type="button"
            className={`armed-toggle${out.enabled ? ' on' : ''}`}
            title={out.enabled ? 'armed' : 'disarmed'}
            onClick={(e) => {
              e.stopPropagation();
              s.toggleOutput(out.id);
            }}
          />
          <span className="panel-label">{out.label}</span>
          <span className="dim">· {outputProtocol(out)}</span>
        </div>
      ))}
    </aside>
  );
}
