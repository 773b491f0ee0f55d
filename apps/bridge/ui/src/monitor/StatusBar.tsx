// Engine statistics along the bottom of the editor.

import { backend, useApp } from '../app/appStore';
import './monitor.css';

export function StatusBar() {
  const stats = useApp((s) => s.stats);
  const present = useApp((s) => s.universes.filter((u) => u.present).length);
  const desktop = useApp((s) => !s.preview) && backend.desktop;
  const openDebugger = useApp((s) => s.openDebugger);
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
