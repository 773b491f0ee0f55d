import type { IfaceInfo } from '../backend/backend';
import type { DiscoveredPayload, RouteLevel, StatsPayload, UniverseStatus } from '../backend/events';
import type {
  Failover,
  MergePolicy,
  Modifiers,
  NodePositions,
  Output,
  OutputKindTag,
  Route,
  RouteInput,
  RoutingGraph,
  Source,
  SourceKindTag,
} from '../model/graph';
import type { NodePosition } from '../model/edit/view';
import type { ApplyOptions } from './history';
import type { ActiveInput, RouteFrames } from './live';

export type Screen = 'welcome' | 'editor';
export type PanelState = 'closed' | 'locked' | 'unlocked';
export type SelectionKind = 'source' | 'output' | 'route';

export interface Selection {
  kind: SelectionKind | null;
  id: number | null;
}

export type UpdateStatus = 'idle' | 'checking' | 'available' | 'downloading' | 'ready' | 'uptodate' | 'error';

export interface UpdateState {
  status: UpdateStatus;
  progress: number;
  manual: boolean;
  version?: string;
  notes?: string;
  error?: string;
}

export interface AdvancedSections {
  routing: boolean;
  output: boolean;
}

export interface StoreData {
  graph: RoutingGraph | null;
  screen: Screen;
  recentProjects: string[];
  manetEnabled: boolean;
  panel: PanelState;
  update: UpdateState;
  projectPath: string | null;
  dirty: boolean;
  savedSnapshot: string | null;
  past: RoutingGraph[];
  future: RoutingGraph[];
  coalesceKey: string | null;
  /** What the last edit could not do, shown near the inspector until the next edit or dismissal. */
  editNotice: string | null;
  fileOpener: (() => void) | null;
  selection: Selection;
  expandedRoutes: ReadonlySet<number>;
  expandedSources: ReadonlySet<number>;
  expandedOutputs: ReadonlySet<number>;
  /**
   * The canvas is zoomed out too far to read: expanded nodes are drawn as stand-ins, without strips,
   * save the selected one.
   */
  canvasZoomedOut: boolean;
  advancedOpen: Record<number, AdvancedSections>;
  frames: Record<number, RouteFrames>;
  sourceFrames: Record<number, Record<number, Uint8Array>>;
  outputFrames: Record<number, Record<number, Uint8Array>>;
  draggingPos: NodePositions;
  preview: boolean;
  stats: StatsPayload | null;
  universes: UniverseStatus[];
  interfaces: IfaceInfo[];
  routeActive: Record<number, ActiveInput>;
  levels: Record<number, RouteLevel>;
  discovered: DiscoveredPayload[];
  /** Counts the projects opened, so that the canvas fits a newly opened one into view. */
  openedProjects: number;
}

/** Start-up and shut-down of the whole store. */
export interface StoreLifecycle {
  init(): Promise<void>;
  /** Stops timers and event subscriptions (tests, page unload). */
  dispose(): void;
}

/** The graph as a whole: changes with their undo history, sent to the engine. */
export interface GraphActions {
  apply(graph: RoutingGraph, options?: ApplyOptions): void;
  undo(): void;
  redo(): void;
  commitHistory(): void;
  dismissNotice(): void;
}

/** What the screen shows; the monitor subscriptions follow it. */
export interface SelectionActions {
  select(kind: SelectionKind | null, id?: number | null): void;
  toggleExpanded(routeId: number): void;
  toggleSourceExpanded(sourceId: number): void;
  toggleOutputExpanded(outputId: number): void;
  toggleAdvanced(routeId: number, section: keyof AdvancedSections): void;
  setDragPositions(positions: readonly NodePosition[]): void;
  /** The canvas tells whether it is zoomed out too far to read; frames are asked only for strips drawn. */
  setCanvasZoomedOut(zoomedOut: boolean): void;
}

/** The running engine. */
export interface LiveActions {
  start(): void;
  stop(): void;
}

export interface UpdateActions {
  checkUpdates(manual: boolean): Promise<void>;
  dismissUpdate(): void;
  installUpdate(): Promise<void>;
  restartForUpdate(): Promise<void>;
}

export interface EditActions {
  addSource(kind: SourceKindTag): void;
  updateSource(id: number, fields: Partial<Omit<Source, 'id'>>, options?: ApplyOptions): void;
  removeSource(id: number): void;
  addSourceUniverse(id: number, wire?: number): void;
  setSourceUniverseWire(id: number, local: number, wire: number): void;
  removeSourceUniverse(id: number, local: number): void;
  moveSourceUniverse(id: number, from: number, to: number): void;
  toggleSourceUniverse(id: number, local: number): void;
  setAnswerPoll(id: number, on: boolean): void;

  addOutput(kind: OutputKindTag): void;
  updateOutput(id: number, fields: Partial<Omit<Output, 'id'>>, options?: ApplyOptions): void;
  removeOutput(id: number): void;
  toggleOutput(id: number): void;
  toggleOutputUniverse(outputId: number, universe: number): void;
  setSyncUniverse(id: number, universe: number | null): void;
  /** Unicast to a discovered Art-Net node, with the route universe when that is unambiguous. */
  targetNode(id: number, address: string, nodeOutputs: readonly number[]): void;

  addRoute(sourceId: number, outputId: number): void;
  addRouteFull(sourceId: number, local: number, outputId: number): void;
  addRouteInput(routeId: number, sourceId: number, local: number): void;
  removeRouteInput(routeId: number, index: number): void;
  moveRouteInput(routeId: number, from: number, to: number): void;
  setRouteInput(routeId: number, fields: Partial<RouteInput>): void;
  setRouteInputEnabled(routeId: number, index: number, on: boolean): void;
  setRouteInputSolo(routeId: number, index: number, on: boolean): void;
  setRouteInputHonorPriority(routeId: number, index: number, on: boolean): void;
  setInputScale(routeId: number, index: number, scale: number): void;
  updateRoute(routeId: number, fields: Partial<Omit<Route, 'id'>>, options?: ApplyOptions): void;
  setPolicy(routeId: number, policy: MergePolicy): void;
  setFailover(routeId: number, fields: Partial<Failover>): void;
  setModifiers(routeId: number, fields: Partial<Modifiers>): void;
  flipRoute(routeId: number, index: number | null): void;
  addRouteOutput(routeId: number, outputId: number): void;
  removeRouteOutput(routeId: number, target: number): void;
  setRouteOutputUniverse(routeId: number, target: number, universe: number): void;
  setRouteOutputEnabled(routeId: number, target: number, on: boolean): void;
  removeRoute(routeId: number): void;

  setBlackout(on: boolean): void;
  setGrandMaster(level: number): void;
  commitNodePositions(positions: readonly NodePosition[]): void;
}

/** Project files and the hidden panel, driven from the welcome screen and the File menu. */
export interface ProjectActions {
  /** Makes `graph` the current project, saved as it is (a project just created or opened). */
  openGraph(graph: RoutingGraph, path: string | null): void;
  /** Resolves true when there are no unsaved changes or the user agrees to discard them. */
  discardGuard(): Promise<boolean>;
  registerFileOpener(opener: (() => void) | null): void;
  newProject(): Promise<void>;
  openProject(): Promise<void>;
  openRecent(path: string): Promise<void>;
  closeProject(): Promise<void>;
  loadProjectText(text: string, name: string): void;
  saveProjectFile(): Promise<void>;
  saveProjectAsFile(): Promise<void>;
  openSecretPanel(): void;
  submitPasscode(text: string): Promise<boolean>;
  closePanel(): void;
  applyManet(on: boolean): Promise<void>;
  /** Opens (or brings forward) the DMX debugger window of the desktop application. */
  openDebugger(): Promise<void>;
}

export type AppState = StoreData &
  StoreLifecycle &
  GraphActions &
  EditActions &
  SelectionActions &
  ProjectActions &
  UpdateActions &
  LiveActions;

export function initialData(): StoreData {
  return {
    graph: null,
    screen: 'welcome',
    recentProjects: [],
    manetEnabled: false,
    panel: 'closed',
    update: { status: 'idle', progress: 0, manual: false },
    projectPath: null,
    dirty: false,
    savedSnapshot: null,
    past: [],
    future: [],
    coalesceKey: null,
    editNotice: null,
    fileOpener: null,
    ...shownNothing(),
    canvasZoomedOut: false,
    preview: false,
    stats: null,
    universes: [],
    interfaces: [],
    routeActive: {},
    levels: {},
    discovered: [],
    openedProjects: 0,
  };
}

/** What the screen shows of a project before anything is selected, expanded or dragged. */
export function shownNothing(): Pick<
  StoreData,
  'selection' | 'expandedRoutes' | 'expandedSources' | 'expandedOutputs' | 'advancedOpen' | 'frames' | 'sourceFrames' | 'outputFrames' | 'draggingPos'
> {
  return {
    selection: { kind: null, id: null },
    expandedRoutes: new Set(),
    expandedSources: new Set(),
    expandedOutputs: new Set(),
    advancedOpen: {},
    frames: {},
    sourceFrames: {},
    outputFrames: {},
    draggingPos: {},
  };
}
