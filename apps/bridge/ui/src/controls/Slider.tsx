import './controls.css';
import { useRef } from 'react';

/**
 * Dragging sets the value from the pointer along the track; release ends the gesture. Arrow keys step
 * by one, Home and End jump to the ends, each ending the gesture too.
 */
export function Slider({ value, min, max, onChange, onEnd, label }: {
  value: number;
  min: number;
  max: number;
  onChange: (value: number) => void;
  onEnd: () => void;
  label: string;
}) {
  const track = useRef<HTMLDivElement>(null);
  const at = (clientX: number) => {
    const box = track.current?.getBoundingClientRect();
    if (!box || box.width === 0) return value;
    const f = Math.min(1, Math.max(0, (clientX - box.left) / box.width));
    return Math.round(min + f * (max - min));
  };
  const report = (next: number) => {
    const clamped = Math.min(max, Math.max(min, next));
    if (clamped !== value) onChange(clamped);
  };
  const fraction = max > min ? (value - min) / (max - min) : 0;
  return (
    <div
      ref={track}
      className="slider nodrag"
      role="slider"
      tabIndex={0}
      aria-label={label}
      aria-valuemin={min}
      aria-valuemax={max}
      aria-valuenow={value}
      onPointerDown={(e) => {
        e.currentTarget.setPointerCapture(e.pointerId);
        report(at(e.clientX));
      }}
      onPointerMove={(e) => {
        if (e.currentTarget.hasPointerCapture(e.pointerId)) report(at(e.clientX));
      }}
      onPointerUp={(e) => {
        if (!e.currentTarget.hasPointerCapture(e.pointerId)) return;
        e.currentTarget.releasePointerCapture(e.pointerId);
        onEnd();
      }}
      onKeyDown={(e) => {
        const keys: Record<string, number> = { ArrowLeft: value - 1, ArrowDown: value - 1, ArrowRight: value + 1, ArrowUp: value + 1, Home: min, End: max };
        const next = keys[e.key];
        if (next === undefined) return;
        e.preventDefault();
        report(next);
        onEnd();
      }}
    >
      <div className="slider-fill" style={{ width: `${fraction * 100}%` }} />
      <div className="slider-thumb" style={{ left: `${fraction * 100}%` }} />
    </div>
  );
}
