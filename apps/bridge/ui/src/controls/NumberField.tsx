import './controls.css';
import { useEffect, useState } from 'react';
import { clampNote, digitsOnly, parseNumberField } from './numbers';
import { isUndoKey } from './undoKey';

/**
 * Digits only; Enter or leaving reports the number, brought into range with a note saying so beside
 * the field; arrow keys step by one at once. Ctrl+Z while typed digits are held puts the stored
 * number back; with nothing held it is left to the window (the graph's undo).
 */
export function NumberField({ value, onChange, min, max, label, className }: {
  value: number;
  onChange: (value: number) => void;
  min?: number;
  max?: number;
  label: string;
  className?: string;
}) {
  const [text, setText] = useState(String(value));
  const [editing, setEditing] = useState(false);
  const [note, setNote] = useState<string | null>(null);
  useEffect(() => {
    if (!editing) setText(String(value));
  }, [value, editing]);

  const commit = () => {
    const next = parseNumberField(text, min, max);
    setNote(clampNote(text, min, max));
    setText(String(next));
    if (next !== value) onChange(next);
  };
  const step = (delta: number) => {
    const next = parseNumberField(String(parseNumberField(text, min, max) + delta), min, max);
    setText(String(next));
    setNote(null);
    if (next !== value) onChange(next);
  };

  return (
    <>
      <input
        className={`number-field nodrag ${className ?? ''}`}
        aria-label={label}
        inputMode="numeric"
        data-undo="graph"
        value={text}
        onFocus={() => setEditing(true)}
        onChange={(e) => {
          setText(digitsOnly(e.target.value));
          setNote(null);
        }}
        onBlur={() => {
          setEditing(false);
          commit();
        }}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            // leaving the field reports the number, once
            e.currentTarget.blur();
          } else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
            e.preventDefault();
            step(e.key === 'ArrowUp' ? 1 : -1);
          } else if (isUndoKey(e) && text !== String(value)) {
            e.preventDefault();
            setText(String(value));
          }
        }}
      />
      {note && (
        <span className="field-note" role="status">
          {note}
        </span>
      )}
    </>
  );
}
