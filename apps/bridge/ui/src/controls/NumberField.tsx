import './controls.css';
import { useEffect, useState } from 'react';
import { digitsOnly, parseNumberField } from './numbers';

/** Digits only; Enter or leaving reports the clamped number, arrow keys step by one at once. */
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
  useEffect(() => {
    if (!editing) setText(String(value));
  }, [value, editing]);

  const commit = () => {
    const next = parseNumberField(text, min, max);
    setText(String(next));
    if (next !== value) onChange(next);
  };
  const step = (delta: number) => {
    const next = parseNumberField(String(parseNumberField(text, min, max) + delta), min, max);
    setText(String(next));
    if (next !== value) onChange(next);
  };

  return (
    <input
      className={`number-field nodrag ${className ?? ''}`}
      aria-label={label}
      inputMode="numeric"
      value={text}
      onFocus={() => setEditing(true)}
      onChange={(e) => setText(digitsOnly(e.target.value))}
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
        }
      }}
    />
  );
}
