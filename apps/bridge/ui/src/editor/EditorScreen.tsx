// The editor: toolbar, sources/outputs panel, routing canvas, inspector and status bar slot.
// (Placeholder until the editor screen is built.)
import { StatusBar } from '../monitor/StatusBar';

export function EditorScreen() {
  return (
    <div className="editor">
      <StatusBar />
    </div>
  );
}
