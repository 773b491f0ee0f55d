// Engine statistics along the bottom of the editor.

import { useAppStore, useBackend } from '../app/storeContext';
import { OUTPUT_KINDS, PROTOCOLS } from '../model/protocols';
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
      {stats &&
        OUTPUT_KINDS.map((kind) => {
          const reported = PROTOCOLS[kind].output.stats;
          const sent = reported ? stats[reported.key] : null;
          return reported && sent?.enabled ? <span key={kind}>{`${reported.text} ${sent.out_pps} pps`}</span> : null;
        })}
      {stats?.error && <span className="bad">⚠ {stats.error}</span>}
      {desktop && (
        <button className="status-debugger" title="Every universe of the first source, channel by channel" onClick={() => void openDebugger()}>
          DMX Debugger
        </button>
      )}
    </div>
  );
}
