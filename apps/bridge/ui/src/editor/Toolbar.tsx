import { useRef } from 'react';
import { useAppStore, useAppStoreApi } from '../app/storeContext';
import { usePopup } from '../controls/usePopup';
import { Wordmark } from '../welcome/Wordmark';
import { NetworkList } from '../discovery/NetworkList';
import { currentPlatform, projectName, shortcutText } from './texts';

export function Toolbar() {
  const store = useAppStoreApi();
  const platform = currentPlatform();
  const canUndo = useAppStore((s) => s.past.length > 0);
  const canRedo = useAppStore((s) => s.future.length > 0);
  const path = useAppStore((s) => s.projectPath);
  const dirty = useAppStore((s) => s.dirty);
  const running = useAppStore((s) => s.stats?.running === true);
  const blackout = useAppStore((s) => s.graph?.master.blackout === true);
  const s = store.getState();
  return (
    <header className="toolbar">
      <div className="drag-strip" data-window-drag="">
        <Wordmark className="toolbar-wordmark" />
      </div>
      <div className="toolbar-row">
        <div className="toolbar-left">
          <FileMenu platform={platform} />
          <button type="button" className="tool-button" title={`Undo ${shortcutText(platform, 'Z')}`} aria-label="Undo" disabled={!canUndo} onClick={() => s.undo()}>
            ↶
          </button>
          <button type="button" className="tool-button" title={`Redo ${shortcutText(platform, 'Z', true)}`} aria-label="Redo" disabled={!canRedo} onClick={() => s.redo()}>
            ↷
          </button>
        </div>
        <div className="toolbar-centre" title={path ?? 'unsaved project'}>
          <span className="file-name">{projectName(path)}</span>
          {dirty && <span className="dirty-mark"> •</span>}
        </div>
        <div className="toolbar-right">
          <NetworkList />
          <button type="button" className={`tool-button start${running ? ' running' : ''}`} onClick={() => (running ? s.stop() : s.start())}>
            {running ? '■ Stop' : '▶ Start'}
          </button>
          <button type="button" className={`tool-button blackout${blackout ? ' on' : ''}`} aria-pressed={blackout} onClick={() => s.setBlackout(!blackout)}>
            Blackout
          </button>
        </div>
      </div>
    </header>
  );
}

function FileMenu({ platform }: { platform: string }) {
  const store = useAppStoreApi();
  const root = useRef<HTMLDivElement>(null);
  const [open, setOpen] = usePopup(root);
  const s = store.getState();
  const entries: { label: string; key?: string; shift?: boolean; run: () => unknown }[] = [
    { label: 'New', key: 'N', run: s.newProject },
    { label: 'Open…', key: 'O', run: s.openProject },
    { label: 'Save', key: 'S', run: s.saveProjectFile },
    { label: 'Save As…', key: 'S', shift: true, run: s.saveProjectAsFile },
    { label: 'Close Project', run: s.closeProject },
    { label: 'Check for Updates…', run: () => s.checkUpdates(true) },
  ];
  return (
    <div className="menu file-menu" ref={root}>
      <button type="button" className="tool-button" aria-haspopup="menu" onClick={() => setOpen(!open)}>
        File ▾
      </button>
      {open && (
        <ul className="popup-list" role="menu" aria-label="File">
          {entries.map((e) => (
            <li key={e.label}>
              <button
                type="button"
                role="menuitem"
                onClick={() => {
                  setOpen(false);
                  void e.run();
                }}
              >
                {e.label}
                {e.key && <span className="menu-shortcut">{'  '}{shortcutText(platform, e.key, e.shift)}</span>}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
