import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useOptionsStore, useViewportStore } from '@xyflow/react';
import { FULL_PER_FRAME, nextToDraw, readable, viewedRect } from './inView';
import type { PlacedNode } from './layout';

/**
 * Draws in full the nodes that come into view (by a pan, a zoom, a larger window, or a new node), and
 * a margin around it that spares a short pan from drawing nodes on the way, while the zoom shows them
 * readably: a few per frame, nearest the middle of the view first, the first few before the frame is
 * painted and the rest on the frames after. Draws nothing itself.
 *
 * The first view needs no margin: fitted at a readable zoom it shows every node, and further out
 * every node is a stand-in.
 */
export function InViewTracker({ placed, shown, onShow }: { placed: readonly PlacedNode[]; shown: ReadonlySet<string>; onShow: (keys: string[]) => void }) {
  const transform = useViewportStore((v) => v.transform);
  const width = useViewportStore((v) => v.width);
  const height = useViewportStore((v) => v.height);
  // until the toolkit has set up its pan and zoom, the view is not the first view yet
  const ready = useOptionsStore((s) => s.panZoom !== null);
  const [frame, setFrame] = useState(0);
  const next = useRef<number | null>(null);
  useEffect(
    () => () => {
      if (next.current !== null) cancelAnimationFrame(next.current);
      next.current = null;
    },
    [],
  );
  useLayoutEffect(() => {
    if (!ready || next.current !== null || !readable(transform[2]) || width <= 0 || height <= 0) return;
    const keys = nextToDraw(placed, viewedRect({ x: transform[0], y: transform[1], zoom: transform[2] }, width, height), shown, FULL_PER_FRAME);
    if (keys.length === 0) return;
    onShow(keys);
    next.current = requestAnimationFrame(() => {
      next.current = null;
      setFrame((f) => f + 1);
    });
  }, [ready, placed, shown, onShow, transform, width, height, frame]);
  return null;
}
