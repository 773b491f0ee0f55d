import { useLayoutEffect } from 'react';
import { useOptionsStore, useViewportStore } from '@xyflow/react';
import { newlyInView, viewedRect } from './inView';
import type { PlacedNode } from './layout';

/**
 * Draws in full the nodes that come into view (by a pan, a zoom, a larger window, or a new node),
 * before the frame is painted. Draws nothing itself.
 */
export function InViewTracker({ placed, shown, onShow }: { placed: readonly PlacedNode[]; shown: ReadonlySet<string>; onShow: (keys: string[]) => void }) {
  const transform = useViewportStore((v) => v.transform);
  const width = useViewportStore((v) => v.width);
  const height = useViewportStore((v) => v.height);
  // until the toolkit has set up its pan and zoom, the view is not the first view yet
  const ready = useOptionsStore((s) => s.panZoom !== null);
  useLayoutEffect(() => {
    if (!ready || width <= 0 || height <= 0) return;
    const keys = newlyInView(placed, viewedRect({ x: transform[0], y: transform[1], zoom: transform[2] }, width, height), shown);
    if (keys.length > 0) onShow(keys);
  }, [ready, placed, shown, onShow, transform, width, height]);
  return null;
}
