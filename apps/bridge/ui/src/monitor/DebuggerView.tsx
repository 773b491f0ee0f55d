// The DMX debugger shown at #debugger (placeholder until the monitoring views exist).
export function DebuggerView() {
  return <div className="debugger" />;
}
