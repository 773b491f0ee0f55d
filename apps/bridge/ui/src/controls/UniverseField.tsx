import './controls.css';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { digitsOnly, readUniverse, universeCandidates } from './numbers';
import { isUndoKey } from './undoKey';
import { usePopup } from './usePopup';

/** How long a refusal stays beside the field. */
export const REFUSAL_SHOWN_MS = 4000;

/**
 * A universe number with a list of free candidates under it (above when there is no room below).
 * With `onClear` the field may also be empty (no universe): emptying it and pressing Enter clears it.
 * Enter (or leaving) takes exactly the typed number when it is in range and not used elsewhere;
 * otherwise the old value stays and a short note beside the field says why. A candidate chosen with
 * the arrow keys or the pointer is taken as it is. Focusing selects the text, so typing replaces it.
 */
export function UniverseField({ value, min, max, excluded, onChange, onClear, label }: {
  value: number | null;
  min: number;
  max: number;
  excluded: ReadonlySet<number>;
  onChange: (value: number) => void;
  onClear?: () => void;
  label: string;
}) {
  const root = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const [open, setOpen] = usePopup(root);
  const [text, setText] = useState<string | null>(null);
  const [refusal, setRefusal] = useState<string | null>(null);
  /** Index into the candidates chosen with the arrow keys; -1 while none is. */
  const [highlight, setHighlight] = useState(-1);
  const [above, setAbove] = useState(false);
  /** Set by a press that focuses the field: its release must not undo the selection focusing made. */
  const selectOnRelease = useRef(false);
  const typed = text ?? '';
  const candidates = useMemo(
    () => (open ? universeCandidates(typed, min, max, excluded, value ?? -1) : []),
    [open, typed, min, max, excluded, value],
  );

  useLayoutEffect(() => {
    if (!open || !root.current) return;
    const box = root.current.getBoundingClientRect();
    setAbove(window.innerHeight - box.bottom < 180 && box.top > window.innerHeight - box.bottom);
  }, [open]);

  useEffect(() => {
    if (refusal === null) return;
    const timer = setTimeout(() => setRefusal(null), REFUSAL_SHOWN_MS);
    return () => clearTimeout(timer);
  }, [refusal]);

  const lit = highlight >= 0 ? highlight : Math.max(0, candidates.indexOf(value ?? -1));

  const take = (raw: string) => {
    if (onClear && raw.trim() === '') {
      if (value !== null) onClear();
      return;
    }
    const entry = readUniverse(raw, min, max, excluded, value ?? -1);
    if ('refusal' in entry) setRefusal(entry.refusal);
    else if (entry.value !== value) onChange(entry.value);
  };
  /** Set while the field is left after a choice was already made, so leaving takes nothing more. */
  const chosen = useRef(false);
  const finish = () => {
    setOpen(false);
    setText(null);
    chosen.current = true;
    input.current?.blur();
    chosen.current = false;
  };

  return (
    <div className="universe-field nodrag" ref={root}>
      <input
        ref={input}
        aria-label={label}
        inputMode="numeric"
        data-undo="graph"
        value={text ?? (value === null ? '' : String(value))}
        onMouseDown={(e) => {
          selectOnRelease.current = document.activeElement !== e.currentTarget;
        }}
        onMouseUp={(e) => {
          // WebKitGTK places the caret on release, after focusing selected the text
          if (!selectOnRelease.current) return;
          selectOnRelease.current = false;
          e.preventDefault();
          e.currentTarget.select();
        }}
        onFocus={(e) => {
          e.currentTarget.select();
          setText(null);
          setOpen(true);
          setHighlight(-1);
        }}
        onChange={(e) => {
          setText(digitsOnly(e.target.value));
          setRefusal(null);
          setOpen(true);
          setHighlight(-1);
        }}
        onBlur={() => {
          if (text !== null && !chosen.current) take(text);
          setText(null);
        }}
        onKeyDown={(e) => {
          if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
            e.preventDefault();
            setOpen(true);
            const n = candidates.length;
            if (n > 0) setHighlight(e.key === 'ArrowDown' ? Math.min(n - 1, lit + 1) : Math.max(0, lit - 1));
          } else if (e.key === 'Enter') {
            e.preventDefault();
            const pick = open && highlight >= 0 ? candidates[highlight] : undefined;
            if (pick !== undefined) {
              if (pick !== value) onChange(pick);
            } else if (text !== null) {
              take(text);
            }
            finish();
          } else if (e.key === 'Escape') {
            setOpen(false);
          } else if (isUndoKey(e) && text !== null) {
            e.preventDefault();
            setText(null);
            setHighlight(-1);
          }
        }}
      />
      {refusal && (
        <span className="field-note universe-refusal" role="status">
          {refusal}
        </span>
      )}
      {open && (
        <ul className={`popup-list universe-list${above ? ' above' : ''}`} role="listbox" aria-label={label}>
          {candidates.map((u, i) => (
            <li key={u}>
              <button
                type="button"
                role="option"
                tabIndex={-1}
                aria-selected={u === value}
                className={`${u === value ? 'current' : ''}${i === lit ? ' highlight' : ''}`}
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => {
                  if (u !== value) onChange(u);
                  finish();
                }}
              >
                U{u}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
