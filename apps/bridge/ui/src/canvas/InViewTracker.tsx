import { useEffect, useLayoutEffect, useState } from 'react';
import { useOptionsStore, useViewportStore } from '@xyflow/react';
import { newlyInView, viewedRect, VIEW_MARGIN } from './inView';
import type { PlacedNode } from './layout';

/**
 * Draws in full the nodes that come into view (by a pan, a zoom, a larger window, or a new node),
 * before the frame is painted. Draws nothing itself.
 *
 * The first view draws in full only what it shows. The margin around the view, which spares a
 * short pan from drawing nodes on the way, is drawn once the first frame is on screen and the page
 * is idle: it costs about as much again and nobody sees it yet.
 */
export function InViewTracker({ placed, shown, onShow }: { placed: readonly PlacedNode[]; shown: ReadonlySet<string>; onShow: (keys: string[]) => void }) {
  const transform = useViewportStore((v) => v.transform);
  const width = useViewportStore((v) => v.width);
  const height = useViewportStore((v) => v.height);
  // until the toolkit has set up its pan and zoom, the view is not the first view yet
  const ready = useOptionsStore((s) => s.panZoom !== null);
  const margin = useMarginOnceIdle(ready);
  useLayoutEffect(() => {
    if (!ready || width <= 0 || height <= 0) return;
    const keys = newlyInView(placed, viewedRect({ x: transform[0], y: transform[1], zoom: transform[2] }, width, height, margin), shown);
    if (keys.length > 0) onShow(keys);
  }, [ready, placed, shown, onShow, transform, width, height, margin]);
  return null;
}

/** No margin until the page is first idle after `ready`, the view's margin from then on. */
function useMarginOnceIdle(ready: boolean): number {
  const [margin, setMargin] = useState(0);
  useEffect(() => {
    if (!ready || margin > 0) return;
    const widen = () => setMargin(VIEW_MARGIN);
    // WebKitGTK may lack idle callbacks: a short timer stands in
    if (typeof requestIdleCallback === 'function') {
      const id = requestIdleCallback(widen, { timeout: 1000 });
      return () => cancelIdleCallback(id);
    }
    const id = setTimeout(widen, 100);
    return () => clearTimeout(id);
  }, [ready, margin]);
  return margin;
}
