// The update notice in the bottom right corner. An automatic check stays silent unless it finds an
// update; a check the user asked for always answers.

import { useEffect } from 'react';
import { useAppStore } from '../app/storeContext';
import type { UpdateState } from '../store/state';

export const UPTODATE_SHOWN_MS = 3200;
export const NOTES_SHOWN = 200;

/** Release notes as shown: at most 200 characters, a cut marked with "…". */
export function shownNotes(notes: string): string {
  const chars = Array.from(notes);
  return chars.length > NOTES_SHOWN ? chars.slice(0, NOTES_SHOWN).join('') + '…' : notes;
}

export function noticeVisible(u: UpdateState): boolean {
  if (u.status === 'available' || u.status === 'downloading' || u.status === 'ready') return true;
  return u.manual && (u.status === 'checking' || u.status === 'uptodate' || u.status === 'error');
}

export function UpdateNotice() {
  const update = useAppStore((s) => s.update);
  const install = useAppStore((s) => s.installUpdate);
  const dismiss = useAppStore((s) => s.dismissUpdate);
  const restart = useAppStore((s) => s.restartForUpdate);
  const shown = noticeVisible(update);

  useEffect(() => {
    if (!shown || update.status !== 'uptodate') return;
    const timer = setTimeout(dismiss, UPTODATE_SHOWN_MS);
    return () => clearTimeout(timer);
  }, [shown, update.status, dismiss]);

  if (!shown) return null;
  const name = update.version ? `Plivon ${update.version}` : 'Plivon';
  const closable = update.status === 'available' || update.status === 'ready' || update.status === 'error';
  return (
    <div className="update-notice" role="status">
      {closable && (
        <button className="close" title="dismiss" onClick={dismiss}>
          ✕
        </button>
      )}
      {update.status === 'checking' && <p className="update-title">Checking for updates…</p>}
      {update.status === 'available' && (
        <>
          <p className="update-title">{name} is available</p>
          {update.notes && <p className="update-notes">{shownNotes(update.notes)}</p>}
          <div className="update-actions">
            <button className="primary" onClick={() => void install()}>
              Install &amp; restart
            </button>
            <button onClick={dismiss}>Later</button>
          </div>
        </>
      )}
      {update.status === 'downloading' && (
        <>
          <p className="update-title">Downloading {name}…</p>
          <div className="progress">
            <div className="progress-bar" style={{ width: `${update.progress}%` }} />
          </div>
          <p className="update-percent">{update.progress}%</p>
        </>
      )}
      {update.status === 'ready' && (
        <>
          <p className="update-title">{name} is ready</p>
          <div className="update-actions">
            <button className="primary" onClick={() => void restart()}>
              Restart now
            </button>
          </div>
        </>
      )}
      {update.status === 'uptodate' && <p className="update-title">You're up to date</p>}
      {update.status === 'error' && (
        <>
          <p className="update-title">Update failed</p>
          {update.error && <p className="bad update-error">{update.error}</p>}
        </>
      )}
    </div>
  );
}
