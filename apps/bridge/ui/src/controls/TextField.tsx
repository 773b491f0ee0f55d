import './controls.css';
import { useEffect, useLayoutEffect, useRef } from 'react';
import { isUndoKey } from './undoKey';

/** Typing pauses this long before the held text becomes an edit of the graph. */
export const TEXT_IDLE_MS = 400;

/**
 * Free text held as a draft while it is typed: it becomes an edit after a short pause, on Enter or on
 * leaving the field (or when the field goes away), so a keystroke never waits for the whole graph.
 * Escape, or Ctrl+Z while typed text is still held, puts the stored text back; with nothing held,
 * Ctrl+Z is left to the window (the graph's undo). `onSettle` ends the run of edits one typing made.
 *
 * The draft lives in the field itself, not in React state: a keystroke then renders nothing, and the
 * field's attributes stay as they are (a controlled input has its `name` and `value` attributes
 * rewritten on every key, which makes WebKit restyle and repaint more than the field).
 */
export function TextField({ value, onChange, onSettle, label, className }: {
  value: string;
  onChange: (value: string) => void;
  onSettle?: () => void;
  label: string;
  className?: string;
}) {
  const field = useRef<HTMLInputElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  /** Text typed and not yet taken as an edit; null when nothing is held. Kept apart from the field,
   * which is gone by the time an unmounting field takes its last typing. */
  const typed = useRef<string | null>(null);
  // what the callbacks below read at any time, also from the timer and from unmounting
  const latest = useRef({ value, onChange });
  latest.current = { value, onChange };

  useLayoutEffect(() => {
    // the stored text changed from elsewhere (undo, another window): follow it unless text is held
    const el = field.current;
    if (el && timer.current === null && el.value !== value) el.value = value;
  }, [value]);

  const stopTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  const commit = () => {
    stopTimer();
    const text = typed.current;
    typed.current = null;
    const { value: stored, onChange: report } = latest.current;
    if (text !== null && text !== stored) report(text);
  };
  const revert = () => {
    stopTimer();
    typed.current = null;
    if (field.current) field.current.value = latest.current.value;
  };
  const held = () => typed.current !== null && typed.current !== latest.current.value;
  useEffect(() => commit, []); // eslint-disable-line react-hooks/exhaustive-deps

  return (
    <input
      ref={field}
      className={`text-field ${className ?? ''}`}
      aria-label={label}
      data-undo="graph"
      defaultValue={value}
      onInput={(e) => {
        typed.current = e.currentTarget.value;
        stopTimer();
        timer.current = setTimeout(commit, TEXT_IDLE_MS);
      }}
      onBlur={() => {
        commit();
        onSettle?.();
      }}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          commit();
          onSettle?.();
        } else if (e.key === 'Escape' && held()) {
          revert();
        } else if (isUndoKey(e) && held()) {
          // the typing not yet taken is what this undo takes back
          e.preventDefault();
          revert();
        }
      }}
    />
  );
}
