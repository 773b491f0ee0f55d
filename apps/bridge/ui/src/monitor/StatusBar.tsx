// The status bar along the bottom of the editor (placeholder until the monitoring views exist).
export function StatusBar() {
  return <div className="status-bar" />;
}
