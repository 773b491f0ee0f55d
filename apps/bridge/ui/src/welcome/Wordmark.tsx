// The product name; taps on it open the hidden panel (placeholder).
export function Wordmark({ className }: { className?: string }) {
  return <span className={className}>Plivon</span>;
}
