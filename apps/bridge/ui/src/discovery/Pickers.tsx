// The inspectors' pickers of what is on the wire: Art-Net nodes as an output's unicast target, sACN
// senders' universes as a source's taps. Each asks the shell only while its list is open.

import '../controls/controls.css';
import './discovery.css';
import { useRef, type ReactNode } from 'react';
import { useAppStoreApi } from '../app/storeContext';
import { usePopup } from '../controls/usePopup';
import type { Output, Source } from '../model/graph';
import { tapRefusal } from './choices';
import { ageText, universeList, type ArtNetNode } from './discovery';
import { useDiscovery, type DiscoveryView } from './useDiscovery';

/** A button with a list under it that is filled from discovery while open. */
function DiscoveryPopup({ label, children }: { label: string; children: (view: DiscoveryView, close: () => void) => ReactNode }) {
  const root = useRef<HTMLDivElement>(null);
  const [open, setOpen] = usePopup(root);
  const view = useDiscovery(open);
  return (
    <div className="menu discovery-picker nodrag" ref={root}>
      <button type="button" className="menu-button" aria-haspopup="listbox" aria-expanded={open} onClick={() => setOpen(!open)}>
        {label} <span className="dim">▾</span>
      </button>
      {open && (
        <ul className="popup-list discovery-list" role="listbox" aria-label={label}>
          {children(view, () => setOpen(false))}
        </ul>
      )}
    </div>
  );
}

/** The first lines of a list: the failure, or that nothing was heard yet. */
function status(view: DiscoveryView, count: number, nothing: string): ReactNode {
  if (view.error) return <li className="empty discovery-error">{view.error}</li>;
  if (!view.discovery) return <li className="empty">looking…</li>;
  if (count === 0) return <li className="empty">{nothing}</li>;
  return null;
}

function nodeTitle(node: ArtNetNode): string {
  return node.name || node.long_name || node.address;
}

export function NodePicker({ output }: { output: Output }) {
  const store = useAppStoreApi();
  const current = typeof output.target === 'object' ? output.target.unicast : null;
  return (
    <DiscoveryPopup label="Art-Net nodes">
      {(view, close) => {
        const nodes = view.discovery?.nodes ?? [];
        return (
          <>
            {status(view, nodes.length, 'no node has answered yet')}
            {nodes.map((node) => (
              <li key={`${node.address}/${node.name}/${node.interface}`}>
                <button
                  type="button"
                  role="option"
                  aria-selected={node.address === current}
                  className={node.address === current ? 'current' : ''}
                  title={node.long_name || undefined}
                  onClick={() => {
                    store.getState().targetNode(output.id, node.address, node.outputs);
                    close();
                  }}
                >
                  <span className="discovery-name">{nodeTitle(node)}</span>
                  <span className="dim discovery-detail">
                    {node.address}
                    {node.interface && ` · ${node.interface}`} · out {universeList(node.outputs)} · {ageText(node.age_ms)}
                  </span>
                </button>
              </li>
            ))}
          </>
        );
      }}
    </DiscoveryPopup>
  );
}

export function SenderPicker({ source }: { source: Source }) {
  const store = useAppStoreApi();
  return (
    <DiscoveryPopup label="sACN senders">
      {(view) => {
        const senders = view.discovery?.senders ?? [];
        return (
          <>
            {status(view, senders.length, 'no sender has announced its universes yet')}
            {senders.map((sender) => (
              <li key={sender.cid || sender.address} className="discovery-sender">
                <div className="discovery-head" title={sender.cid}>
                  <span className="discovery-name">{sender.name || sender.address}</span>
                  <span className="dim discovery-detail">
                    {sender.address}
                    {sender.interface && ` · ${sender.interface}`} · {ageText(sender.age_ms)}
                  </span>
                </div>
                <div className="discovery-universes">
                  {sender.universes.length === 0 && <span className="dim">no universes</span>}
                  {sender.universes.map((u) => {
                    const refusal = tapRefusal(source, u);
                    return (
                      <button
                        key={u}
                        type="button"
                        role="option"
                        aria-selected={false}
                        aria-label={`tap U${u} of ${sender.name || sender.address}`}
                        disabled={refusal !== null}
                        title={refusal ?? `tap U${u}`}
                        onClick={() => store.getState().addSourceUniverse(source.id, u)}
                      >
                        U{u}
                      </button>
                    );
                  })}
                </div>
              </li>
            ))}
          </>
        );
      }}
    </DiscoveryPopup>
  );
}
