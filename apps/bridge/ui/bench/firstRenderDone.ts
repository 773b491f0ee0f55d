// The end of the editor's first render, run in the page: switches to the editor and resolves with the
// milliseconds until every node is on the canvas and reachable by Tab, every node in the view is
// drawn as a user sees it at that zoom (in full, with header, label and controls, at a readable zoom;
// further out as its stand-in with its name), and the graph's every edge is drawn, and that frame is
// painted. Shared by the benchmarks so they measure the same thing.

export function firstRenderDone({ nodes, detailZoom }: { nodes: number; detailZoom: number }): Promise<number> {
  return new Promise<number>((resolve) => {
    const w = window as any;
    const graph = w.__plivonStore.getState().graph;
    let edges = 0;
    for (const r of graph.routes) edges += r.inputs.length + 1 + r.mirrors.length;
    const t0 = performance.now();
    w.__plivonStore.setState({ screen: 'editor' });
    const check = () => {
      const pane = document.querySelector('.react-flow__pane')?.getBoundingClientRect();
      const all = [...document.querySelectorAll<HTMLElement>('.react-flow__node')];
      const inView = (b: DOMRect) => pane !== undefined && b.right > pane.left && b.left < pane.right && b.bottom > pane.top && b.top < pane.bottom;
      const zoom = Number(/scale\(([\d.]+)\)/.exec(document.querySelector<HTMLElement>('.react-flow__viewport')?.style.transform ?? '')?.[1] ?? 1);
      const drawn = (n: HTMLElement) =>
        zoom >= detailZoom
          ? n.querySelector('.node:not(.node-stand-in) .node-header .node-label')?.textContent && n.querySelector('.node-header button, .node-header .status-dot')
          : n.querySelector('.node-header .node-label')?.textContent;
      const done =
        pane !== undefined &&
        all.length === nodes &&
        all.every((n) => n.style.visibility !== 'hidden' && n.tabIndex === 0) &&
        all.every((n) => !inView(n.getBoundingClientRect()) || drawn(n)) &&
        document.querySelectorAll('[data-testid^="edge-r"]').length === edges;
      // stamped at the start of the next frame, so that the frame showing all this has been laid out,
      // measured by the toolkit and painted
      if (done) requestAnimationFrame(() => resolve(performance.now() - t0));
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  });
}
