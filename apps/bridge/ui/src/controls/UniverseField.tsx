import './controls.css';
import { useLayoutEffect, useMemo, useRef, useState } from 'react';
import { digitsOnly, takeUniverse, universeCandidates } from './numbers';
import { usePopup } from './usePopup';

/**
 * A universe number with a list of free candidates under it (above when there is no room below).
 * Excluded numbers (used elsewhere) are neither offered nor taken; an empty field keeps the value.
 */
export function UniverseField({ value, min, max, excluded, onChange, label }: {
  value: number;
  min: number;
  max: number;
  excluded: ReadonlySet<number>;
  onChange: (value: number) => void;
  label: string;
}) {
  const root = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const [open, setOpen] = usePopup(root);
  const [text, setText] = useState<string | null>(null);
  /** Index into the candidates; -1 stands for the current value's entry. */
  const [highlight, setHighlight] = useState(-1);
  const [above, setAbove] = useState(false);
  const typed = text ?? '';
  const candidates = useMemo(
    () => (open ? universeCandidates(typed, min, max, excluded, value) : []),
    [open, typed, min, max, excluded, value],
  );

  useLayoutEffect(() => {
    if (!open || !root.current) return;
    const box = root.current.getBoundingClientRect();
    setAbove(window.innerHeight - box.bottom < 180 && box.top > window.innerHeight - box.bottom);
  }, [open]);

  const lit = highlight >= 0 ? highlight : Math.max(0, candidates.indexOf(value));

  const take = (raw: string) => {
    const next = takeUniverse(raw, min, max, excluded, value);
    if (next !== null && next !== value) onChange(next);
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
        value={text ?? String(value)}
        onFocus={(e) => {
          e.currentTarget.select();
          setText(null);
          setOpen(true);
          setHighlight(-1);
        }}
        onChange={(e) => {
          setText(digitsOnly(e.target.value));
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
            const pick = open ? candidates[lit] : undefined;
            if (pick !== undefined) {
              if (pick !== value) onChange(pick);
              setText(null);
            } else if (text !== null) {
              take(text);
              setText(null);
            }
            finish();
          } else if (e.key === 'Escape') {
            setOpen(false);
          }
        }}
      />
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
