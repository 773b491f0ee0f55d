import { useEffect, useRef } from 'react';
import { useUpdateNodeInternals } from '@xyflow/react';
import type { HandleTops } from './edgeEnds';

/**
 * Tells the toolkit when a node's handles change. It measures handles only when a node first
 * appears or changes size, so a handle added to a collapsed node (a second input, a new universe)
 * would otherwise take no connections; nor would any handle of a node first drawn as a stand-in
 * (`late`), which has none and the same size.
 */
export function useHandleUpdates(id: string, tops: HandleTops, late = false): void {
  // a new function at every render: kept out of the effect's dependencies, or every redraw of the
  // node would have the toolkit measure it again
  const update = useRef(useUpdateNodeInternals());
  const layout = [...tops].map(([h, top]) => `${h}:${top}`).join(' ');
  const measured = useRef(late);
  useEffect(() => {
    // the toolkit measures a node when it first appears
    if (measured.current) update.current(id);
    measured.current = true;
  }, [id, layout]);
}
