import { useEffect } from 'react';
import { appStore, useApp } from './appStore';
import './app.css';

/** Placeholder screen until the editor exists: shows what the store holds. */
export function App() {
  const graph = useApp((s) => s.graph);
  const preview = useApp((s) => s.preview);
  const dirty = useApp((s) => s.dirty);
  const running = useApp((s) => s.stats?.running ?? false);
  const undoable = useApp((s) => s.past.length);
  const redoable = useApp((s) => s.future.length);
  const interfaces = useApp((s) => s.interfaces);

  useEffect(() => {
    void appStore.getState().init();
  }, []);

  return (
    <main className="app">
      {preview && <div className="banner">Preview mode: no Plivon application connected, showing a sample graph.</div>}
      <h1 className="wordmark">Plivon</h1>
      <p className="subtitle">DMX router &amp; protocol bridge</p>
      {graph ? (
        <dl className="counts">
          <dt>sources</dt>
          <dd>{graph.sources.length}</dd>
          <dt>outputs</dt>
          <dd>{graph.outputs.length}</dd>
          <dt>routes</dt>
          <dd>{graph.routes.length}</dd>
          <dt>interfaces</dt>
          <dd>{interfaces.map((i) => i.name).join(', ') || '—'}</dd>
          <dt>engine</dt>
          <dd>{running ? 'running' : 'idle'}</dd>
          <dt>unsaved changes</dt>
          <dd>{dirty ? 'yes' : 'no'}</dd>
          <dt>undo / redo</dt>
          <dd>
            {undoable} / {redoable}
          </dd>
        </dl>
      ) : (
        <p>Loading…</p>
      )}
    </main>
  );
}
