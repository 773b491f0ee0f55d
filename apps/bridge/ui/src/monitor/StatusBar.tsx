// Engine statistics along the bottom of the editor.

import { useAppStore, useBackend } from '../app/storeContext';
import './monitor.css';

export function StatusBar() {
  const backend = useBackend();
  const stats = useAppStore((s) => s.stats);
  const present = useAppStore((s) => s.universes.filter((u) => u.present).length);
  const desktop = useAppStore((s) => !s.preview) && backend.desktop;
  const openDebugger = useAppStore((s) => s.openDebugger);
  return (
    <div className="status-bar" role="status">
      <span className={stats?.running ? 'ok' : 'dim'}>{stats?.running ? '● LIVE' : '○ IDLE'}</span>
      <span className={stats?.signal ? 'ok' : 'dim'}>{stats?.signal ? 'signal' : 'no signal'}</span>
      <span>{present}/32 present</span>
      {stats && <span>in {stats.in_pps} pps</span>}
      {stats?.artnet.enabled && <span>ART {stats.artnet.out_pps} pps</span>}
      {stats?.sacn.enabled && <span>sACN {stats.sacn.out_pps} pps</span>}
      {stats?.error && <span className="bad">⚠ {stats.error}</span>}
      {desktop && (
        <button className="status-debugger" title="Every universe of the first source, channel by channel" onClick={() => void openDebugger()}>
          DMX Debugger
        </button>
      )}
    </div>
  );
}
