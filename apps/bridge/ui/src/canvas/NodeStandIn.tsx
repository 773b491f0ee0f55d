import { useRef } from 'react';

/**
 * A node outside the view, or one too small to read: its outline, size and name. A click selects it
 * (and with that draws it in full), its header drags it. The toolkit's wrapper around it stays
 * focusable in its place, so Tab reaches it, and it is drawn in full on focus or in view.
 */
export function NodeStandIn({ kind, testId, label, outline, height, onSelect }: { kind: 'source' | 'route' | 'output'; testId: string; label: string; outline: string; height: number; onSelect: () => void }) {
  return (
    <div className={`node ${kind}-node node-stand-in`} style={{ borderColor: outline, height }} data-testid={testId} onClick={onSelect}>
      <div className="node-header">
        <span className="node-label">{label}</span>
      </div>
    </div>
  );
}

/**
 * Whether the node has been drawn as a stand-in: the toolkit last measured its handles as they were
 * then (none, or those of an earlier full drawing), and must be told of the ones the full node brings.
 */
export function useDrawnLate(shown: boolean): boolean {
  const late = useRef(false);
  if (!shown) late.current = true;
  return late.current;
}
