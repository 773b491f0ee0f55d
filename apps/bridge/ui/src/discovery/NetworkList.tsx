// The toolbar's list of everything discovery has seen: Art-Net nodes and sACN senders, with the
// interface each was heard on. Like the pickers, it asks the shell only while open.

import './discovery.css';
import { useRef } from 'react';
import { usePopup } from '../controls/usePopup';
import { ageText, universeList } from './discovery';
import { useDiscovery } from './useDiscovery';

export function NetworkList() {
  const root = useRef<HTMLDivElement>(null);
  const [open, setOpen] = usePopup(root);
  const { discovery, error } = useDiscovery(open);
  const nodes = discovery?.nodes ?? [];
  const senders = discovery?.senders ?? [];
  return (
    <div className="menu network-menu" ref={root}>
      <button type="button" className="tool-button" aria-haspopup="dialog" aria-expanded={open} onClick={() => setOpen(!open)}>
        Network ▾
      </button>
      {open && (
        <div className="network-list" role="dialog" aria-label="Seen on the network">
          {error && <div className="discovery-error">{error}</div>}
          {!error && !discovery && <div className="dim">looking…</div>}
          {discovery && (
            <table>
              <thead>
                <tr>
                  <th>Art-Net node</th>
                  <th>address</th>
                  <th>iface</th>
                  <th>out / in</th>
                  <th>heard</th>
                </tr>
              </thead>
              <tbody>
                {nodes.length === 0 && (
                  <tr>
                    <td colSpan={5} className="dim">no node has answered yet</td>
                  </tr>
                )}
                {nodes.map((n) => (
                  <tr key={`${n.address}/${n.name}/${n.interface}`} title={n.long_name || undefined}>
                    <td>{n.name || n.long_name || '—'}</td>
                    <td>{n.address}</td>
                    <td>{n.interface || '—'}</td>
                    <td>
                      {universeList(n.outputs)} / {universeList(n.inputs)}
                    </td>
                    <td>{ageText(n.age_ms)}</td>
                  </tr>
                ))}
              </tbody>
              <thead>
                <tr>
                  <th>sACN sender</th>
                  <th>address</th>
                  <th>iface</th>
                  <th>universes</th>
                  <th>heard</th>
                </tr>
              </thead>
              <tbody>
                {senders.length === 0 && (
                  <tr>
                    <td colSpan={5} className="dim">no sender has announced its universes yet</td>
                  </tr>
                )}
                {senders.map((s) => (
                  <tr key={s.cid || s.address} title={s.cid}>
                    <td>{s.name || '—'}</td>
                    <td>{s.address}</td>
                    <td>{s.interface || '—'}</td>
                    <td>{universeList(s.universes)}</td>
                    <td>{ageText(s.age_ms)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>
      )}
    </div>
  );
}
