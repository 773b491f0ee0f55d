import { useRef } from 'react';

/**
 * A node outside the view: its outline, size and name, nothing to click. The toolkit's wrapper around
 * it stays focusable in its place, so Tab reaches it, and it is drawn in full on focus or in view.
 */
export function NodeStandIn({ kind, testId, label, outline, height }: { kind: 'source' | 'route' | 'output'; testId: string; label: string; outline: string; height: number }) {
  return (
    <div className={`node ${kind}-node node-stand-in`} style={{ borderColor: outline, height }} data-testid={testId}>
      <div className="node-header">
        <span className="node-label">{label}</span>
      </div>
    </div>
  );
}

/**
 * Whether the node was first drawn as a stand-in: the toolkit measured its handles then, and must be
 * told of the ones the full node brings.
 */
export function useDrawnLate(shown: boolean): boolean {
  const late = useRef(!shown);
  return late.current;
}
