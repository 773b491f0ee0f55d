import { useEffect, useRef } from 'react';
import { useUpdateNodeInternals } from '@xyflow/react';
import type { HandleTops } from './edgeEnds';

/**
 * Tells the toolkit when a node's handles change. It measures handles only when a node first
 * appears or changes size, so a handle added to a collapsed node (a second input, a new universe)
 * would otherwise take no connections.
 */
export function useHandleUpdates(id: string, tops: HandleTops): void {
  const update = useUpdateNodeInternals();
  const layout = [...tops].map(([h, top]) => `${h}:${top}`).join(' ');
  const measured = useRef(false);
  useEffect(() => {
    // the toolkit measures a node when it first appears
    if (measured.current) update(id);
    measured.current = true;
  }, [id, layout, update]);
}
