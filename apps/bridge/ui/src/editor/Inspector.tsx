import { useAppStore, useAppStoreApi } from '../app/storeContext';
import { OutputInspector } from './OutputInspector';
import { RouteInspector } from './RouteInspector';
import { SourceInspector } from './SourceInspector';

export function Inspector() {
  const store = useAppStoreApi();
  const graph = useAppStore((s) => s.graph);
  const selection = useAppStore((s) => s.selection);
  const notice = useAppStore((s) => s.editNotice);
  let body = null;
  if (graph && selection.id !== null) {
    if (selection.kind === 'source') {
      const source = graph.sources.find((x) => x.id === selection.id);
      if (source) body = <SourceInspector key={source.id} source={source} />;
    } else if (selection.kind === 'output') {
      const output = graph.outputs.find((x) => x.id === selection.id);
      if (output) body = <OutputInspector key={output.id} output={output} />;
    } else if (selection.kind === 'route') {
      const route = graph.routes.find((x) => x.id === selection.id);
      if (route) body = <RouteInspector key={route.id} route={route} graph={graph} />;
    }
  }
  return (
    <aside className="inspector" aria-label="Inspector">
      <div className="panel-header">Inspector</div>
      {notice && (
        <div className="edit-notice" role="alert">
          <span>{notice}</span>
          <button type="button" className="icon-button" title="dismiss" onClick={() => store.getState().dismissNotice()}>
            ✕
          </button>
        </div>
      )}
      {body ?? <div className="dim empty-text">Select a source, output, or route.</div>}
    </aside>
  );
}
