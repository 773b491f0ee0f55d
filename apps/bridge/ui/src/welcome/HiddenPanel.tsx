// The control panel behind the wordmark: a passcode, then the MA-Net3 switch.

import { useEffect, useRef, useState } from 'react';
import { useAppStore } from '../app/storeContext';
import { errorText } from '../backend/errorText';

export function HiddenPanel() {
  const panel = useAppStore((s) => s.panel);
  if (panel === 'closed') return null;
  // mounted afresh on every opening, so typed text, message and busy state start empty
  return <PanelBox unlocked={panel === 'unlocked'} />;
}

function PanelBox({ unlocked }: { unlocked: boolean }) {
  const close = useAppStore((s) => s.closePanel);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && close();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [close]);
  return (
    <div className="panel-backdrop" onClick={(e) => e.target === e.currentTarget && close()}>
      <div className="panel" role="dialog" aria-modal="true" aria-label="Control Panel">
        <div className="panel-head">
          <h2>Control Panel</h2>
          <button className="close" title="close" onClick={close}>
            ✕
          </button>
        </div>
        {unlocked ? <ManetSwitch /> : <Passcode />}
      </div>
    </div>
  );
}

function Passcode() {
  const submit = useAppStore((s) => s.submitPasscode);
  const [text, setText] = useState('');
  const [error, setError] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);
  const check = async () => {
    let matched = false;
    try {
      matched = await submit(text);
    } catch (err) {
      setError(errorText(err));
      return;
    }
    if (!matched) {
      setError('Incorrect passcode.');
      setText('');
      field.current?.focus();
    }
  };
  return (
    <form
      className="panel-body"
      onSubmit={(e) => {
        e.preventDefault();
        void check();
      }}
    >
      <label htmlFor="passcode">Enter passcode</label>
      <div className="control-row">
        <input
          id="passcode"
          ref={field}
          type="password"
          autoComplete="off"
          value={text}
          onChange={(e) => {
            setText(e.target.value);
            setError(null);
          }}
        />
        <button type="submit" className="primary">
          Unlock
        </button>
      </div>
      {error && <p className="bad">{error}</p>}
    </form>
  );
}

function ManetSwitch() {
  const on = useAppStore((s) => s.manetEnabled);
  const applyManet = useAppStore((s) => s.applyManet);
  const [busy, setBusy] = useState(false);
  const explanation = on
    ? 'Disabling hides MA-Net3 everywhere. Projects that use it keep their MA-Net3 data — it just stops showing.'
    : 'Enabling reveals MA-Net3 as an input protocol.';
  return (
    <div className="panel-body">
      <div className="control-row">
        <span>MA-Net3 protocol</span>
        <span className={on ? 'ok flag' : 'dim flag'}>{on ? 'ENABLED' : 'DISABLED'}</span>
      </div>
      <p className="panel-text">{explanation} The app will restart to apply.</p>
      <button
        className={on ? 'danger' : 'primary'}
        disabled={busy}
        onClick={async () => {
          setBusy(true);
          await applyManet(!on);
          // still here: the switch failed and said so; the user may try again
          setBusy(false);
        }}
      >
        {busy ? 'Restarting…' : on ? 'Disable MA-Net3 & Restart' : 'Enable MA-Net3 & Restart'}
      </button>
    </div>
  );
}
