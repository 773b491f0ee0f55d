// The first screen: the product, a new or existing project, and the recent ones.

import { useAppStore } from '../app/storeContext';
import { fileName, folderName } from '../store/projectFiles';
import { Wordmark } from './Wordmark';
import './welcome.css';

export function WelcomeScreen() {
  const recent = useAppStore((s) => s.recentProjects);
  const newProject = useAppStore((s) => s.newProject);
  const openProject = useAppStore((s) => s.openProject);
  const openRecent = useAppStore((s) => s.openRecent);
  return (
    <div className="welcome">
      {/* the shell moves the window when this strip is dragged */}
      <div className="drag-strip" data-window-drag="" />
      <div className="welcome-centre">
        <Wordmark className="welcome-wordmark" />
        <p className="welcome-subtitle">DMX router &amp; protocol bridge</p>
        <div className="welcome-actions">
          <button className="primary" onClick={() => void newProject()}>
            New Project
          </button>
          <button onClick={() => void openProject()}>Open Project…</button>
        </div>
        <section className="recent">
          <h2>Recent</h2>
          {recent.length === 0 ? (
            <p className="recent-none">No recent projects.</p>
          ) : (
            recent.map((path) => (
              <button key={path} className="recent-item" title={path} onClick={() => void openRecent(path)}>
                <span className="recent-name">{fileName(path)}</span>
                <span className="recent-folder">{folderName(path)}</span>
              </button>
            ))
          )}
        </section>
      </div>
    </div>
  );
}
