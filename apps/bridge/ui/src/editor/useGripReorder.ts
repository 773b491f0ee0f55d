import { useRef } from 'react';

/** Pointer travel before a grip drag counts as a reorder. */
const THRESHOLD = 4;

/**
 * Reordering rows by dragging their grip: rows carry data-row-index inside one list element; a drag
 * of more than 4 units that ends over another row moves the dragged row there.
 */
export function useGripReorder(list: string, move: (from: number, to: number) => void) {
  const start = useRef<{ index: number; x: number; y: number; moved: boolean } | null>(null);
  return (index: number) => ({
    onPointerDown: (e: React.PointerEvent<HTMLElement>) => {
      e.currentTarget.setPointerCapture(e.pointerId);
      start.current = { index, x: e.clientX, y: e.clientY, moved: false };
    },
    onPointerMove: (e: React.PointerEvent<HTMLElement>) => {
      const s = start.current;
      if (s && Math.hypot(e.clientX - s.x, e.clientY - s.y) > THRESHOLD) s.moved = true;
    },
    onPointerUp: (e: React.PointerEvent<HTMLElement>) => {
      const s = start.current;
      start.current = null;
      if (!s?.moved) return;
      const over = document.elementFromPoint(e.clientX, e.clientY)?.closest<HTMLElement>(`[data-list="${list}"] [data-row-index]`);
      const to = over ? Number(over.dataset.rowIndex) : NaN;
      if (Number.isInteger(to) && to !== s.index) move(s.index, to);
    },
  });
}
