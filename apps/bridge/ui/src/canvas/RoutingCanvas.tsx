// The routing canvas: sources, routes and outputs as nodes in three columns, wired by edges.
// Positions come from the placement rules; the toolkit only reports drags, connections and clicks.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type FocusEvent, type KeyboardEvent } from 'react';
import { focusInspector, isActivation } from '../editor/focus';
import type { SelectionKind } from '../store/state';
import {
  Background,
  BackgroundVariant,
  Controls,
  ReactFlow,
  ReactFlowProvider,
  SelectionMode,
  type Connection,
  type Node,
  type NodeChangeset,
  type OnNodeDrag,
  type Viewport,
  useOptionsStore,
  useViewportStore,
} from '@xyflow/react';
import '@xyflow/react/dist/style.css';
import { useAppStore, useAppStoreApi } from '../app/storeContext';
import { routeTargets } from '../model/edit';
import { nodeKey } from '../model/graph';
import { interpretConnection } from './connect';
import { EdgeLayer, type DrawnEdge } from './EdgeLayer';
import { edgeEnds, outputHandleTops, routeHandleTops, sourceHandleTops, type Anchored } from './edgeEnds';
import { buildEdges, type CanvasEdge } from './edges';
import { placeNodes, type PlacedNode } from './layout';
import { DETAIL_ZOOM, drawnInFull, FIT, readable, fittedViewport, newlyInView, viewedRect } from './inView';
import { InViewTracker } from './InViewTracker';
import type { OutputNodeData, RouteNodeData, SourceNodeData } from './nodeData';
import { OutputNode } from './OutputNode';
import { firstTargetArming, outputRows } from './outputRows';
import { RouteNode } from './RouteNode';
import { SourceNode } from './SourceNode';
import { inputName, outputLabel, routeTitle } from './texts';
import { visibleItems } from './visible';
import './canvas.css';
import { sortedUnique } from '../model/universes';

// The toolkit styles its own "input"/"output" node types, so ours carry names of their own.
const nodeTypes = { sourceNode: SourceNode, routeNode: RouteNode, outputNode: OutputNode };
const PAN_BUTTONS = [1, 2];

type AnyData = SourceNodeData | RouteNodeData | OutputNodeData;
type CanvasNode = Node<AnyData>;

/** Reuses a node's data object while what it depends on is unchanged, so the node is not redrawn. */
function useDataCache() {
  const cache = useRef(new Map<string, { deps: unknown[]; data: AnyData }>());
  return (key: string, deps: unknown[], make: () => AnyData): AnyData => {
    const hit = cache.current.get(key);
    if (hit && hit.deps.length === deps.length && hit.deps.every((d, i) => d === deps[i])) return hit.data;
    const data = make();
    cache.current.set(key, { deps, data });
    return data;
  };
}

const NODE_KINDS: Record<string, SelectionKind> = { s: 'source', m: 'route', o: 'output' };

/** The item a node key names ("m12": route 12). */
function nodeItem(key: string): { kind: SelectionKind; id: number } | null {
  const kind = NODE_KINDS[key[0] ?? ''];
  const id = Number(key.slice(1));
  return kind && Number.isInteger(id) && key.length > 1 ? { kind, id } : null;
}

/** The canvas, drawn afresh (and fitted into view) for every project opened. */
export function RoutingCanvas() {
  const opened = useAppStore((s) => s.openedProjects);
  return (
    <ReactFlowProvider key={opened}>
      <ProjectCanvas />
    </ReactFlowProvider>
  );
}

/** The first view of a project and the nodes drawn in full in it. */
interface FirstView {
  /** Null for a show without nodes: the toolkit fits the view once the first node is drawn. */
  viewport: Viewport | null;
  shown: ReadonlySet<string>;
}

function firstView(placed: readonly PlacedNode[], pane: { width: number; height: number }): FirstView {
  const viewport = fittedViewport(placed, pane.width, pane.height);
  if (!viewport) return { viewport: null, shown: new Set(placed.map((p) => p.key)) };
  // too far out to read: every node is a stand-in, and none is drawn in full on the way in
  if (viewport.zoom < DETAIL_ZOOM) return { viewport, shown: new Set() };
  // only what the view shows: fitted at a readable zoom, that is every node
  return { viewport, shown: new Set(newlyInView(placed, viewedRect(viewport, pane.width, pane.height, 0), new Set())) };
}

/** The node an element is in, by its key; null outside every node. */
function nodeKeyOf(el: EventTarget | null): string | null {
  return el instanceof Element ? (el.closest<HTMLElement>('.react-flow__node')?.dataset.id ?? null) : null;
}

/**
 * Whether the focus came by the keyboard: a node pressed with the mouse takes the focus as well, and
 * drawing it in full between press and release would take the click from it.
 */
function keyboardFocus(el: Element): boolean {
  try {
    return el.matches(':focus-visible');
  } catch {
    return true;
  }
}

function ProjectCanvas() {
  const store = useAppStoreApi();
  // The pane's size, read before the toolkit is drawn: the first view, and with it which nodes are
  // drawn in full, is known at the first render.
  const probe = useRef<HTMLDivElement>(null);
  const [pane, setPane] = useState<{ width: number; height: number } | null>(null);
  useLayoutEffect(() => {
    if (!pane && probe.current) setPane({ width: probe.current.clientWidth, height: probe.current.clientHeight });
  });
  const graph = useAppStore((s) => s.graph);
  const manet = useAppStore((s) => s.manetEnabled);
  const draggingPos = useAppStore((s) => s.draggingPos);
  const expandedSources = useAppStore((s) => s.expandedSources);
  const expandedRoutes = useAppStore((s) => s.expandedRoutes);
  const expandedOutputs = useAppStore((s) => s.expandedOutputs);
  const selection = useAppStore((s) => s.selection);
  // Until the toolkit has set up its pan and zoom, its zoom is not the first view's yet.
  const ready = useOptionsStore((s) => s.panZoom !== null);
  const readableNow = useViewportStore((v) => readable(v.transform[2]));
  const [focused, setFocused] = useState<string | null>(null);
  const [picked, setPicked] = useState<ReadonlySet<string>>(new Set());
  // The toolkit keeps the sizes it measured with each node it was given; they are handed back only
  // with node objects built anew. Keeping them out of React state spares every node a second pass
  // (and the whole canvas one after its first measurement).
  const measured = useRef(new Map<string, { width: number; height: number }>());
  const cached = useDataCache();
  const nodeCache = useRef(new Map<string, CanvasNode>());

  const items = useMemo(() => (graph ? visibleItems(graph, manet) : null), [graph, manet]);

  const placed = useMemo(
    () =>
      items && graph
        ? placeNodes({ items, view: graph.view, dragging: draggingPos, expandedSources, expandedRoutes, expandedOutputs })
        : [],
    [items, graph, draggingPos, expandedSources, expandedRoutes, expandedOutputs],
  );

  const first = useRef<FirstView | null>(null);
  if (!first.current && pane && graph) first.current = firstView(placed, pane);
  const [shownLater, setShownLater] = useState<ReadonlySet<string>>(new Set());
  const firstShown = first.current?.shown;
  const show = useCallback((keys: readonly string[]) => {
    setShownLater((prev) => {
      const fresh = keys.filter((k) => !prev.has(k));
      return fresh.length === 0 ? prev : new Set([...prev, ...fresh]);
    });
  }, []);
  const shownKeys = useMemo(
    () => new Set(placed.filter((p) => firstShown?.has(p.key) || shownLater.has(p.key)).map((p) => p.key)),
    [placed, firstShown, shownLater],
  );
  const detailed = ready ? readableNow : readable(first.current?.viewport?.zoom ?? 1);
  // the frames of expanded nodes are asked for only while their strips are drawn
  useEffect(() => store.getState().setCanvasZoomedOut(!detailed), [detailed]);
  const selectedKey = selection.kind !== null && selection.id !== null ? nodeKey(selection.kind, selection.id) : null;
  const fullKeys = useMemo(
    () => drawnInFull(placed.map((p) => p.key), detailed, shownKeys, new Set([focused, selectedKey].filter((k): k is string => k !== null))),
    [placed, detailed, shownKeys, focused, selectedKey],
  );

  const nodes: CanvasNode[] = useMemo(() => {
    // nothing is drawn before the pane's size is known
    if (!graph || !items || !firstShown) return [];
    const isSel = (kind: string, id: number) => selection.kind === kind && selection.id === id;
    const sources = new Map(items.sources.map((s) => [s.id, s]));
    const routes = new Map(items.routes.map((r) => [r.id, r]));
    const outputs = new Map(items.outputs.map((o) => [o.id, o]));
    const wired = new Map<number, Set<number>>();
    for (const r of items.routes) {
      for (const i of r.inputs) {
        let slots = wired.get(i.source);
        if (!slots) wired.set(i.source, (slots = new Set()));
        slots.add(i.local_universe);
      }
    }
    const arming = firstTargetArming(graph.routes);
    const previousNodes = nodeCache.current;
    nodeCache.current = new Map();
    return placed.map((p) => {
      let data: AnyData;
      if (p.kind === 'source') {
        const source = sources.get(p.id)!;
        const expanded = expandedSources.has(p.id);
        const selected = isSel('source', p.id);
        const wiredSlots = sortedUnique(wired.get(p.id) ?? []);
        const full = fullKeys.has(p.key);
        data = cached(p.key, [source, expanded, selected, wiredSlots.join(','), full, p.height], () => ({
          shown: full,
          height: p.height,
          source,
          expanded,
          selected,
          wiredSlots,
          tops: sourceHandleTops(source.universe_map, wiredSlots, expanded),
        }));
      } else if (p.kind === 'output') {
        const output = outputs.get(p.id)!;
        const expanded = expandedOutputs.has(p.id);
        const selected = isSel('output', p.id);
        const universes = items.outputUniverses.get(p.id) ?? [];
        const rows = outputRows(arming, p.id, universes);
        const full = fullKeys.has(p.key);
        // an edit elsewhere in the graph leaves the node as it is unless its own rows changed
        const rowsKey = rows.map((r) => `${r.universe}${r.armed ? '+' : '-'}`).join(',');
        data = cached(p.key, [output, expanded, selected, rowsKey, full, p.height], () => ({
          shown: full,
          height: p.height,
          output,
          expanded,
          selected,
          universes: rows,
          tops: outputHandleTops(universes, expanded),
        }));
      } else {
        const route = routes.get(p.id)!;
        const expanded = expandedRoutes.has(p.id);
        const selected = isSel('route', p.id);
        const full = fullKeys.has(p.key);
        // The names come from sources and outputs: renaming one redraws only the routes showing it.
        const title = routeTitle(graph, route);
        const inputLabels = route.inputs.map((i) => inputName(graph, i.source, i.local_universe, ' · '));
        const targetLabels = routeTargets(route).map((t) => `${outputLabel(graph, t.output)} · U${t.out_universe}`);
        const names = JSON.stringify([title, inputLabels, targetLabels]);
        data = cached(p.key, [route, expanded, selected, names, full, p.height], () => ({
          shown: full,
          height: p.height,
          route,
          expanded,
          selected,
          title,
          inputLabels,
          targetLabels,
          tops: routeHandleTops(route.inputs.length, expanded),
        }));
      }
      const selected = picked.has(p.key);
      // the toolkit skips node objects it has seen (keeping what it measured of them), so a node that did
      // not move or change is reused
      const old = previousNodes.get(p.key);
      if (old && old.data === data && old.position.x === p.x && old.position.y === p.y && old.selected === selected) {
        nodeCache.current.set(p.key, old);
        return old;
      }
      const node: CanvasNode = {
        id: p.key,
        type: p.kind + 'Node',
        position: { x: p.x, y: p.y },
        data,
        dragHandle: '.node-header',
        selected,
        width: p.width,
        // drawn at once, at the placement's height, rather than hidden until the toolkit has measured it
        initialHeight: p.height,
        ...(measured.current.has(p.key) ? { measured: measured.current.get(p.key) } : {}),
      };
      nodeCache.current.set(p.key, node);
      return node;
    });
  }, [graph, items, placed, selection, expandedSources, expandedRoutes, expandedOutputs, picked, cached, fullKeys, firstShown]);

  // Edges change only with the routes; their looks follow selection and level reports inside each
  // edge. An unchanged route keeps its edge objects, so only the edges of changed routes are redrawn.
  const edgeCache = useRef(new Map<string, CanvasEdge>());
  const edges: CanvasEdge[] = useMemo(() => {
    if (!items) return [];
    const present = new Set([...items.sources.map((x) => nodeKey('source', x.id)), ...items.routes.map((x) => nodeKey('route', x.id)), ...items.outputs.map((x) => nodeKey('output', x.id))]);
    const previous = edgeCache.current;
    const next = new Map<string, CanvasEdge>();
    for (const e of buildEdges(items.routes)) {
      if (!present.has(e.source) || !present.has(e.target)) continue;
      const old = previous.get(e.id);
      const same = old?.route === e.route && old.source === e.source && old.target === e.target && old.sourceHandle === e.sourceHandle && old.targetHandle === e.targetHandle;
      next.set(e.id, same ? old : e);
    }
    edgeCache.current = next;
    return [...next.values()];
  }, [items]);

  // Each edge runs between the points its handles are drawn at, known from the placement alone.
  const drawn: DrawnEdge[] = useMemo(() => {
    const anchors = new Map<string, Anchored>();
    for (const n of nodes) anchors.set(n.id, { x: n.position.x, y: n.position.y, width: n.width ?? 0, tops: n.data.tops });
    const out: DrawnEdge[] = [];
    for (const e of edges) {
      const ends = edgeEnds(anchors.get(e.source), e.sourceHandle, anchors.get(e.target), e.targetHandle);
      if (ends) out.push({ edge: e, ends });
    }
    return out;
  }, [nodes, edges]);

  const onNodesChange = useCallback((changes: NodeChangeset<CanvasNode>) => {
    const moves: { id: string; x: number; y: number }[] = [];
    const picks: [string, boolean][] = [];
    for (const c of changes) {
      if (c.type === 'position' && c.position && c.dragging) moves.push({ id: c.id, x: Math.round(c.position.x), y: Math.round(c.position.y) });
      else if (c.type === 'select') {
        picks.push([c.id, c.selected]);
      } else if (c.type === 'dimensions' && c.dimensions) {
        measured.current.set(c.id, { width: c.dimensions.width, height: c.dimensions.height });
      }
    }
    if (moves.length > 0) store.getState().setDragPositions(moves);
    if (picks.length > 0) {
      setPicked((prev) => {
        const next = new Set(prev);
        for (const [id, on] of picks) {
          if (on) next.add(id);
          else next.delete(id);
        }
        return next;
      });
    }
  }, []);

  const onNodeDragStop: OnNodeDrag<CanvasNode> = useCallback((_e, _node, dragged) => {
    const s = store.getState();
    const positions = dragged
      .map((n) => ({ id: n.id, pos: s.draggingPos[n.id] }))
      .filter((p): p is { id: string; pos: [number, number] } => p.pos !== undefined)
      .map(({ id, pos }) => ({ id, x: pos[0], y: pos[1] }));
    if (positions.length > 0) s.commitNodePositions(positions);
  }, []);

  const onConnect = useCallback((c: Connection) => {
    const s = store.getState();
    if (!s.graph) return;
    const action = interpretConnection(s.graph, c);
    if (!action) return;
    if (action.action === 'addRouteOutput') s.addRouteOutput(action.routeId, action.outputId);
    else if (action.action === 'addRouteInput') s.addRouteInput(action.routeId, action.sourceId, action.local);
    else s.addRouteFull(action.sourceId, action.local, action.outputId);
  }, []);

  if (!graph) return <div className="canvas-empty dim">not connected</div>;
  if (!pane || !first.current) return <div className="canvas-probe" ref={probe} />;
  const initial = first.current;

  // A node reached by Tab is drawn in full before the next key goes on into it, at any zoom, and stays
  // so while the focus is in it; at a readable zoom it stays drawn in full after. A press of the mouse
  // elsewhere ends that, but not one inside the node itself, which would lose the click.
  const onFocus = (e: FocusEvent) => {
    const key = nodeKeyOf(e.target);
    if (key === null) return;
    if (!keyboardFocus(e.target as Element)) {
      setFocused((held) => (held === key ? held : null));
      return;
    }
    setFocused(key);
    if (detailed && !shownKeys.has(key)) show([key]);
  };
  const onBlur = (e: FocusEvent) => {
    if (nodeKeyOf(e.relatedTarget) === null) setFocused(null);
  };

  // A focused node is selected with Enter or Space, and Tab from the selected node goes on to its
  // inspector; the toolkit moves a focused node with the arrow keys itself.
  const onKeyDown = (e: KeyboardEvent) => {
    const el = e.target as HTMLElement;
    if (!el.classList.contains('react-flow__node')) return;
    const item = nodeItem(el.dataset.id ?? '');
    if (!item) return;
    const s = store.getState();
    if (isActivation(e.key)) s.select(item.kind, item.id);
    else if (e.key === 'Tab' && !e.shiftKey && s.selection.kind === item.kind && s.selection.id === item.id && focusInspector()) e.preventDefault();
  };

  return (
    <ReactFlow<CanvasNode>
      nodes={nodes}
      nodeTypes={nodeTypes}
      onNodesChange={onNodesChange}
      onNodeDragStop={onNodeDragStop}
      onConnect={onConnect}
      onPaneClick={() => store.getState().select(null)}
      onKeyDown={onKeyDown}
      onFocus={onFocus}
      onBlur={onBlur}
      connectionRadius={30}
      panOnDrag={PAN_BUTTONS}
      selectionOnDrag
      selectionMode={SelectionMode.Partial}
      selectNodesOnDrag={false}
      deleteKeyCode={null}
      minZoom={0.2}
      {...(initial.viewport ? { defaultViewport: initial.viewport } : { fitView: true })}
      fitViewOptions={FIT}
      proOptions={{ hideAttribution: true }}
    >
      {/* Zoomed out too far to read, the dots are a tenth of a pixel across: the window, painting in
          software, would still redraw the whole pane on every step of a pan for them */}
      {detailed && <Background variant={BackgroundVariant.Dots} gap={16} color="#2c2c2c" />}
      <Controls />
      <EdgeLayer edges={drawn} />
      <InViewTracker placed={placed} shown={shownKeys} onShow={show} />
    </ReactFlow>
  );
}
