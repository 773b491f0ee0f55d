import { useEffect, useState, type RefObject } from 'react';

/**
 * Open/closed state of a list hanging under a control. It closes on a click outside `root`, on
 * scrolling, the mouse wheel, resizing and Escape, so it never floats away from its control.
 */
export function usePopup(root: RefObject<HTMLElement | null>): [boolean, (open: boolean) => void] {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    if (!open) return;
    const close = () => setOpen(false);
    const onDown = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) close();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close();
    };
    const onScroll = (e: Event) => {
      // the list's own scrolling is not a reason to close it
      if (root.current && e.target instanceof Node && root.current.contains(e.target)) return;
      close();
    };
    const onWheel = (e: WheelEvent) => {
      if (root.current && root.current.contains(e.target as Node)) return;
      close();
    };
    window.addEventListener('mousedown', onDown, true);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('scroll', onScroll, true);
    window.addEventListener('wheel', onWheel, true);
    window.addEventListener('resize', close);
    return () => {
      window.removeEventListener('mousedown', onDown, true);
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('wheel', onWheel, true);
      window.removeEventListener('resize', close);
    };
  }, [open, root]);
  return [open, setOpen];
}
