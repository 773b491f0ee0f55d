// The editor: toolbar, sources/outputs panel, routing canvas, inspector and the status bar.
import { RoutingCanvas } from '../canvas/RoutingCanvas';
import { StatusBar } from '../monitor/StatusBar';
import { CrashGuard } from './CrashGuard';
import { Inspector } from './Inspector';
import { SidePanel } from './SidePanel';
import { Toolbar } from './Toolbar';
import './editor.css';

export function EditorScreen() {
  return (
    <div className="editor">
      <Toolbar />
      <div className="editor-grid">
        <SidePanel />
        {/* the right button pans the canvas, so it opens no context menu there */}
        <main className="canvas-area" onContextMenu={(e) => e.preventDefault()}>
          <CrashGuard>
            <RoutingCanvas />
          </CrashGuard>
        </main>
        <Inspector />
      </div>
      <div className="status-slot">
        <StatusBar />
      </div>
    </div>
  );
}
