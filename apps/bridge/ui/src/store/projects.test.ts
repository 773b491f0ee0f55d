import { afterEach, describe, expect, it, vi } from 'vitest';
import { createBackend } from '../backend/backend';
import { graph, output, route, source } from '../testing/graphs';
import { fakeShell, settle, type Responder } from '../testing/fakeShell';
import { graphText } from '../model/graphText';
import type { RoutingGraph } from '../model/graph';
import { createAppStore, type AppStore, type StoreDeps } from './store';
import type { KeyValueStorage } from './recents';
import { BAD_PASSCODE_SETTING, NO_PASSCODE } from './passcode';

const ABC_DIGEST = 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad';

const loaded = () => graph({ sources: [source(1, 'art_net')], outputs: [output(1)], routes: [route(1, 1, 0)] });
const other = () => graph({ outputs: [output(7, 'sacn')] });

function memoryStorage(initial: Record<string, string> = {}): KeyValueStorage & { data: Record<string, string> } {
  const data = { ...initial };
  return { data, getItem: (k) => data[k] ?? null, setItem: (k, v) => void (data[k] = v) };
}

let store: AppStore;
afterEach(() => store?.getState().dispose());

/** A desktop store on a fake shell, started and settled; alerts are collected. */
async function desktop(responders: Record<string, Responder> = {}, storage = memoryStorage()) {
  const shell = fakeShell(loaded(), responders);
  const alerts: string[] = [];
  store = createAppStore({ backend: shell.backend, storage, alert: (t) => alerts.push(t) });
  await store.getState().init();
  await settle();
  return { shell, alerts, storage };
}

/** A browser-mode store (no shell): preview on the sample graph. */
async function browser(extra: Partial<StoreDeps> = {}, storage = memoryStorage()) {
  const alerts: string[] = [];
  const downloads: { name: string; graph: RoutingGraph }[] = [];
  store = createAppStore({
    backend: createBackend(null),
    storage,
    alert: (t) => alerts.push(t),
    download: (g, name) => downloads.push({ name, graph: g }),
    ...extra,
  });
  await store.getState().init();
  return { alerts, downloads, storage };
}

const edit = () => store.getState().setGrandMaster(12);
const doc = (path: string, g = other()) => ({ path, graph: JSON.parse(graphText(g)) });

describe('opening projects in the desktop application', () => {
  it('opens the chosen file as the project, remembers it and shows the editor', async () => {
    const { shell, storage } = await desktop({ open_project: () => doc('/shows/club.plivon') });
    await store.getState().openProject();
    const s = store.getState();
    expect(s).toMatchObject({ screen: 'editor', projectPath: '/shows/club.plivon', dirty: false, past: [], recentProjects: ['/shows/club.plivon'] });
    expect(graphText(s.graph!)).toBe(graphText(other()));
    expect(JSON.parse(storage.data['plivon.recents']!)).toEqual(['/shows/club.plivon']);
    expect(shell.argsOf('set_routing_graph').at(-1)).toEqual({ graph: s.graph });
  });

  it.each<{ name: string; run: () => Promise<void>; responders: Record<string, Responder> }>([
    { name: 'open dialog', run: () => store.getState().openProject(), responders: { open_project: () => null } },
    { name: 'save-as dialog', run: () => store.getState().saveProjectAsFile(), responders: { save_project_as: () => null } },
  ])('cancelling the $name changes nothing and leaves dirty as it was', async ({ run, responders }) => {
    const { alerts } = await desktop(responders);
    edit();
    const before = store.getState();
    await run();
    const s = store.getState();
    expect([s.graph, s.projectPath, s.dirty, s.savedSnapshot, s.screen]).toEqual([before.graph, null, true, before.savedSnapshot, 'welcome']);
    expect(alerts).toEqual([]);
  });

  it('asks before discarding changes and stops when the user says no', async () => {
    const { shell } = await desktop({ confirm_discard: () => false, open_project: () => doc('/x.plivon') });
    edit();
    await store.getState().openProject();
    expect(shell.argsOf('open_project')).toEqual([]);
    expect(store.getState().dirty).toBe(true);
    await store.getState().closeProject();
    expect(store.getState().dirty).toBe(true);
  });

  it.each([
    { name: 'new project', run: () => store.getState().newProject(), command: 'new_project', message: 'Could not create a new project: disk full' },
    { name: 'open', run: () => store.getState().openProject(), command: 'open_project', message: 'Could not open project: disk full' },
    { name: 'save', run: () => store.getState().saveProjectFile(), command: 'save_project_as', message: 'Could not save project: disk full' },
  ])('a failed $name says so once and keeps the project', async ({ run, command, message }) => {
    const { alerts } = await desktop({
      confirm_discard: () => true,
      [command]: () => {
        throw new Error('disk full');
      },
    });
    edit();
    const before = store.getState();
    await run();
    expect(alerts).toEqual([message]);
    expect([store.getState().graph, store.getState().dirty, store.getState().projectPath]).toEqual([before.graph, true, null]);
  });

  it('opening a ninth project drops the oldest; reopening moves an entry to the top', async () => {
    const paths = Array.from({ length: 9 }, (_, i) => `/shows/${i}.plivon`);
    await desktop({ open_project_path: (args) => doc(String(args.path)) });
    for (const p of paths) await store.getState().openRecent(p);
    expect(store.getState().recentProjects).toEqual(paths.slice(1).reverse());
    await store.getState().openRecent('/shows/4.plivon');
    expect(store.getState().recentProjects).toEqual(['/shows/4.plivon', ...paths.slice(1).reverse().filter((p) => p !== '/shows/4.plivon')]);
  });

  it('a recent project that cannot be opened is dropped from the list and storage', async () => {
    const storage = memoryStorage({ 'plivon.recents': JSON.stringify(['/gone/old.plivon', '/shows/b.plivon']) });
    const { alerts } = await desktop(
      {
        open_project_path: () => {
          throw new Error('No such file or directory (os error 2)');
        },
      },
      storage,
    );
    await store.getState().openRecent('/gone/old.plivon');
    expect(alerts).toEqual(['Could not open old.plivon: No such file or directory (os error 2)']);
    expect(store.getState().recentProjects).toEqual(['/shows/b.plivon']);
    expect(JSON.parse(storage.data['plivon.recents']!)).toEqual(['/shows/b.plivon']);
    expect(store.getState().screen).toBe('welcome');
  });

  it('new project opens the shell\'s empty graph without a path', async () => {
    await desktop({ new_project: () => JSON.parse(graphText(graph())) });
    await store.getState().newProject();
    expect(store.getState()).toMatchObject({ screen: 'editor', projectPath: null, dirty: false, recentProjects: [] });
  });

  it('close returns to the welcome screen and keeps the graph', async () => {
    await desktop({ confirm_discard: () => true });
    edit();
    const g = store.getState().graph;
    await store.getState().closeProject();
    expect(store.getState()).toMatchObject({ screen: 'welcome', dirty: false, graph: g });
  });
});

describe('what the screen shows follows the project', () => {
  /** The loaded project with a route selected, everything expanded, a section open and frames held. */
  async function busyEditor(responders: Record<string, Responder> = {}) {
    const env = await desktop({ confirm_discard: () => true, ...responders });
    store.getState().openGraph(loaded(), null);
    const s = store.getState();
    s.toggleExpanded(1);
    s.toggleSourceExpanded(1);
    s.toggleOutputExpanded(1);
    s.select('route', 1);
    s.toggleAdvanced(1, 'routing');
    env.shell.emit('route:frames', { route: 1, inputs: [''], output: '' });
    env.shell.emit('source:frames', { id: 1, universes: [[0, '']] });
    env.shell.emit('output:frames', { id: 1, universes: [[0, '']] });
    env.shell.clearCalls();
    return env;
  }
  const shown = () => {
    const s = store.getState();
    return {
      selection: s.selection,
      expanded: [[...s.expandedRoutes], [...s.expandedSources], [...s.expandedOutputs]],
      advancedOpen: s.advancedOpen,
      frames: [s.frames, s.sourceFrames, s.outputFrames],
    };
  };
  const nothingShown = { selection: { kind: null, id: null }, expanded: [[], [], []], advancedOpen: {}, frames: [{}, {}, {}] };
  const subscriptions = (shell: Awaited<ReturnType<typeof desktop>>['shell']) =>
    shell.calls.filter((c) => c.command.endsWith('_dmx')).map((c) => [c.command, c.args]);

  it('closing the project ends every frame subscription and forgets the selection', async () => {
    const { shell } = await busyEditor();
    await store.getState().closeProject();
    expect(store.getState().screen).toBe('welcome');
    expect(shown()).toEqual(nothingShown);
    expect(subscriptions(shell)).toEqual([
      ['set_route_dmx', { routes: [] }],
      ['set_source_dmx', { sources: [] }],
      ['set_output_dmx', { outputs: [] }],
    ]);
  });

  it.each([
    { name: 'open', run: () => store.getState().openProject() },
    { name: 'open recent', run: () => store.getState().openRecent('/shows/club.plivon') },
    { name: 'new', run: () => store.getState().newProject() },
  ])('$name starts with nothing selected or expanded and nothing streaming', async ({ run }) => {
    const { shell } = await busyEditor({
      open_project: () => doc('/shows/club.plivon', loaded()),
      open_project_path: () => doc('/shows/club.plivon', loaded()),
      new_project: () => JSON.parse(graphText(loaded())),
    });
    await run();
    expect(store.getState().screen).toBe('editor');
    expect(shown()).toEqual(nothingShown);
    expect(subscriptions(shell)).toEqual([
      ['set_route_dmx', { routes: [] }],
      ['set_source_dmx', { sources: [] }],
      ['set_output_dmx', { outputs: [] }],
    ]);
  });
});

describe('saving in the desktop application', () => {
  it('save without a path asks once, then saves to that path', async () => {
    const { shell } = await desktop({ save_project_as: () => '/shows/new.plivon' });
    edit();
    await store.getState().saveProjectFile();
    expect(shell.argsOf('save_project_as')).toEqual([{ defaultName: 'untitled.plivon' }]);
    expect(store.getState()).toMatchObject({ projectPath: '/shows/new.plivon', dirty: false, recentProjects: ['/shows/new.plivon'] });
    expect(store.getState().savedSnapshot).toBe(graphText(store.getState().graph!));
    edit();
    await store.getState().saveProjectFile();
    expect(shell.argsOf('save_project')).toEqual([{ path: '/shows/new.plivon' }]);
    expect(shell.argsOf('save_project_as')).toHaveLength(1);
  });

  it('save as always asks, offering the current file name', async () => {
    const { shell } = await desktop({ open_project: () => doc('/shows/club.plivon'), save_project_as: () => '/shows/copy.plivon' });
    await store.getState().openProject();
    await store.getState().saveProjectAsFile();
    expect(shell.argsOf('save_project_as')).toEqual([{ defaultName: 'club.plivon' }]);
    expect(store.getState().recentProjects).toEqual(['/shows/copy.plivon', '/shows/club.plivon']);
  });
});

describe('projects in a plain browser', () => {
  it('saving a never-saved project downloads untitled.plivon and keeps no path', async () => {
    const { downloads } = await browser();
    edit();
    await store.getState().saveProjectFile();
    expect(downloads.map((d) => d.name)).toEqual(['untitled.plivon']);
    expect(store.getState()).toMatchObject({ projectPath: null, dirty: false, recentProjects: [] });
  });

  it('a project opened as show.json keeps that name; save as makes it the path', async () => {
    const { downloads } = await browser();
    store.getState().loadProjectText(graphText(other()), 'show.json');
    expect(store.getState()).toMatchObject({ screen: 'editor', projectPath: 'show.json', recentProjects: [] });
    await store.getState().saveProjectAsFile();
    expect(downloads.map((d) => d.name)).toEqual(['show.json']);
    expect(store.getState().projectPath).toBe('show.json');
  });

  it('a file that is not a project is refused with its reason and changes nothing', async () => {
    const { alerts } = await browser();
    const before = store.getState().graph;
    store.getState().loadProjectText('{"nope":1}', 'x.plivon');
    store.getState().loadProjectText('{', 'x.plivon');
    expect(alerts).toEqual(['Could not open project: not a Plivon project file', 'Could not open project: not valid JSON']);
    expect(store.getState()).toMatchObject({ graph: before, screen: 'welcome' });
  });

  it('recent entries cannot be opened and say so', async () => {
    const { alerts } = await browser();
    await store.getState().openRecent('/shows/a.plivon');
    expect(alerts).toEqual(['Recent files are available in the desktop app.']);
  });

  it('open asks the page\'s confirmation before the file chooser', async () => {
    const opened = vi.fn();
    const asked: string[] = [];
    await browser({ confirm: (t) => (asked.push(t), true) });
    store.getState().registerFileOpener(opened);
    await store.getState().openProject();
    expect([asked, opened.mock.calls.length]).toEqual([[], 1]);
    edit();
    await store.getState().openProject();
    expect([asked, opened.mock.calls.length]).toEqual([['You have unsaved changes. Discard them?'], 2]);
  });

  it('switching MA-Net3 stores the flag and reloads', async () => {
    const reload = vi.fn();
    const { storage } = await browser({ reload });
    await store.getState().applyManet(true);
    expect([storage.data['plivon.manet'], reload.mock.calls.length]).toEqual(['1', 1]);
    await store.getState().applyManet(false);
    expect(storage.data['plivon.manet']).toBe('0');
  });
});

describe('hidden panel', () => {
  it.each([
    { name: 'the right passcode', digest: ABC_DIGEST, text: 'abc', panel: 'unlocked', matched: true },
    { name: 'a wrong passcode', digest: ABC_DIGEST, text: 'abd', panel: 'locked', matched: false },
    { name: 'an empty passcode', digest: ABC_DIGEST, text: '', panel: 'locked', matched: false },
  ])('desktop: $name', async ({ digest, text, panel, matched }) => {
    await desktop({ get_features: () => ({ manet: false }), get_panel_digest: () => digest });
    store.getState().openSecretPanel();
    expect(store.getState().panel).toBe('locked');
    expect(await store.getState().submitPasscode(text)).toBe(matched);
    expect(store.getState().panel).toBe(panel);
  });

  it.each([
    { name: 'no digest configured', answer: () => null, reason: NO_PASSCODE },
    {
      name: 'a settings file the shell cannot use',
      answer: () => {
        throw new Error('update settings /home/tech/.config/org.plivon.Plivon/settings.json: `panel_digest` must be 64 lower-case hexadecimal characters');
      },
      reason: 'update settings /home/tech/.config/org.plivon.Plivon/settings.json: `panel_digest` must be 64 lower-case hexadecimal characters',
    },
  ])('desktop: $name unlocks nothing and says why', async ({ answer, reason }) => {
    await desktop({ get_features: () => ({ manet: false }), get_panel_digest: answer });
    store.getState().openSecretPanel();
    await expect(store.getState().submitPasscode('abc')).rejects.toThrow(reason);
    expect(store.getState().panel).toBe('locked');
  });

  it.each([
    { name: 'with a digest in the build', digest: ABC_DIGEST, matched: true, reason: null },
    { name: 'without one', digest: undefined, matched: false, reason: NO_PASSCODE },
    { name: 'with a malformed one', digest: 'ABC', matched: false, reason: BAD_PASSCODE_SETTING },
  ])('browser: $name', async ({ digest, matched, reason }) => {
    await browser(digest === undefined ? {} : { panelDigest: digest });
    store.getState().openSecretPanel();
    if (reason) await expect(store.getState().submitPasscode('abc')).rejects.toThrow(reason);
    else expect(await store.getState().submitPasscode('abc')).toBe(matched);
  });

  it('opens unlocked when the feature is on, and closes', async () => {
    await desktop();
    store.getState().openSecretPanel();
    expect(store.getState().panel).toBe('unlocked');
    store.getState().closePanel();
    expect(store.getState().panel).toBe('closed');
  });

  it('a failed switch in the desktop application says so', async () => {
    const { shell, alerts } = await desktop({ set_manet_enabled: () => { throw new Error('Permission denied (os error 13)'); } });
    await store.getState().applyManet(false);
    expect(shell.argsOf('set_manet_enabled')).toEqual([{ enabled: false }]);
    expect(alerts).toEqual(['Could not switch MA-Net3: Permission denied (os error 13)']);
  });
});

describe('the DMX debugger window', () => {
  it('is opened by the shell; a failure says so', async () => {
    const { shell, alerts } = await desktop({ open_debugger: () => { throw new Error('cannot create window'); } });
    await store.getState().openDebugger();
    expect(shell.argsOf('open_debugger')).toEqual([{}]);
    expect(alerts).toEqual(['Could not open the DMX debugger: cannot create window']);
  });
});
