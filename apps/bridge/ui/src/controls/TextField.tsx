import './controls.css';
import { useEffect, useRef, useState } from 'react';
import { isUndoKey } from './undoKey';

/** Typing pauses this long before the held text becomes an edit of the graph. */
export const TEXT_IDLE_MS = 400;

/**
 * Free text held as a draft while it is typed: it becomes an edit after a short pause, on Enter or on
 * leaving the field (or when the field goes away), so a keystroke never waits for the whole graph.
 * Escape, or Ctrl+Z while typed text is still held, puts the stored text back; with nothing held,
 * Ctrl+Z is left to the window (the graph's undo). `onSettle` ends the run of edits one typing made.
 */
export function TextField({ value, onChange, onSettle, label, className }: {
  value: string;
  onChange: (value: string) => void;
  onSettle?: () => void;
  label: string;
  className?: string;
}) {
  const [draft, setDraft] = useState(value);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // what the callbacks below read at any time, also from the timer and from unmounting
  const latest = useRef({ draft, value, onChange });
  latest.current = { draft, value, onChange };
  const held = draft !== value;

  useEffect(() => {
    // the stored text changed from elsewhere (undo, another window): follow it unless text is held
    if (timer.current === null) setDraft(value);
  }, [value]);

  const commit = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    const { draft: text, value: stored, onChange: report } = latest.current;
    if (text !== stored) report(text);
  };
  const revert = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    setDraft(latest.current.value);
  };
  useEffect(() => commit, []); // eslint-disable-line react-hooks/exhaustive-deps

  return (
    <input
      className={`text-field ${className ?? ''}`}
      aria-label={label}
      data-undo="graph"
      value={draft}
      onChange={(e) => {
        const text = e.target.value;
        setDraft(text);
        latest.current.draft = text;
        if (timer.current !== null) clearTimeout(timer.current);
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
        } else if (e.key === 'Escape' && held) {
          revert();
        } else if (isUndoKey(e) && held) {
          // the typing not yet taken is what this undo takes back
          e.preventDefault();
          revert();
        }
      }}
    />
  );
}
