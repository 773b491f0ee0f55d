import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Page } from 'playwright-core';
import { servedView } from './harness';
import { act, closeEditors, graphOf as graphOfPage, openEditor as openPreviewEditor } from './editorPage';

// The show has 35 routes on screen and the machines that run this are often busy.
vi.setConfig({ testTimeout: 90_000 });

const view = servedView();
afterEach(closeEditors);

type Graph = {
  sources: { id: number; label: string; iface: string; enabled: boolean; kind: { port: number }; universe_map: { wire: number; local: number; enabled: boolean }[] }[];
  outputs: { id: number; label: string; iface: string; target: unknown; port: number; priority: number; enabled: boolean }[];
  routes: {
    id: number;
    output: number;
    out_universe: number;
    output_enabled: boolean;
    policy: string;
    master: number;
    manual_override: number | null;
    inputs: { source: number; local_universe: number; enabled: boolean; solo: boolean; honor_priority: boolean }[];
    mirrors: { output: number; out_universe: number; enabled: boolean }[];
    failover: { ttl_ms: number; on_signal_loss: string; auto_return: boolean; xfade_ms: number };
    modifiers: { invert: boolean; limit: number; range_from: number; range_to: number };
  }[];
  master: { blackout: boolean };
  view?: Record<string, [number, number]>;
};

const openEditor = () => openPreviewEditor(view);
const graphOf = (page: Page) => graphOfPage<Graph>(page);

async function centre(page: Page, selector: string) {
  const box = await page.locator(selector).first().boundingBox();
  if (!box) throw new Error(`${selector} is not on screen`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/** Drags with the left button from one element's centre to another's, in small steps like a hand. */
async function drag(page: Page, from: { x: number; y: number }, to: { x: number; y: number }) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + (to.x - from.x) / 2, from.y + (to.y - from.y) / 2, { steps: 8 });
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await page.mouse.up();
}

const handle = (node: string, id: string) => `[data-id="${node}"] .react-flow__handle[data-handleid="${id}"]`;

describe('wiring on the canvas', () => {
  it('a source slot dropped on an output\'s "+ map here" makes a route with its edges', async () => {
    const { page, errors } = await openEditor();
    await act(page, 'toggleSourceExpanded(1)');
    await act(page, 'toggleOutputExpanded(2)');
    await drag(page, await centre(page, handle('s1', 'u5')), await centre(page, handle('o2', 'new')));
    const g = await graphOf(page);
    const made = g.routes.find((r) => r.id === 103);
    expect(made).toMatchObject({ output: 2, out_universe: 5, inputs: [{ source: 1, local_universe: 5 }] });
    await page.waitForSelector('[data-testid="edge-r103i0"]', { state: 'attached' });
    await page.waitForSelector('[data-testid="edge-r103o0"]', { state: 'attached' });
    expect(await page.locator(handle('o2', 'u5')).count()).toBe(1);
    expect(errors).toEqual([]);
  });

  it('a source slot dropped on a route input adds that input', async () => {
    const { page } = await openEditor();
    await act(page, 'toggleSourceExpanded(1)');
    await act(page, 'toggleExpanded(2)');
    await drag(page, await centre(page, handle('s1', 'u9')), await centre(page, handle('m2', 'in0')));
    const route = (await graphOf(page)).routes.find((r) => r.id === 2)!;
    expect(route.inputs.map((i) => [i.source, i.local_universe])).toEqual([[1, 1], [1, 9]]);
  });

  it('a collapsed source\'s stacked handles start no connection', async () => {
    const { page } = await openEditor();
    const before = (await graphOf(page)).routes.length;
    await drag(page, await centre(page, handle('s1', 'u5')), await centre(page, handle('o2', 'new')));
    expect((await graphOf(page)).routes.length).toBe(before);
  });

  it('dragging a node by its header moves it as one undo entry; Ctrl+Z puts it back', async () => {
    const { page } = await openEditor();
    const header = '[data-testid="node-o2"] .node-header .node-label';
    const where = () => page.locator('[data-id="o2"]').getAttribute('style');
    const before = await where();
    const start = await centre(page, header);
    await drag(page, start, { x: start.x - 60, y: start.y + 120 });
    const moved = await graphOf(page);
    expect(moved.view?.o2).toBeDefined();
    expect(await page.evaluate(() => (window as any).__plivonStore.getState().past.length)).toBe(1);
    await page.locator('.react-flow__pane').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('Control+z');
    expect((await graphOf(page)).view?.o2).toBeUndefined();
    await expect.poll(where).toBe(before);
  });
});

describe('selection', () => {
  it('clicking an edge selects its route, also after a pan; clicking the empty canvas clears the selection', async () => {
    const { page } = await openEditor();
    await act(page, 'toggleExpanded(1)');
    // edges take no pointer while the view is panned, and take it again afterwards
    const canvas = (await page.locator('.react-flow__pane').boundingBox())!;
    await page.mouse.move(canvas.x + canvas.width - 60, canvas.y + canvas.height - 40);
    await page.mouse.down({ button: 'middle' });
    await page.mouse.move(canvas.x + canvas.width - 40, canvas.y + canvas.height - 20, { steps: 4 });
    await page.mouse.up({ button: 'middle' });
    await expect.poll(() => page.locator('.react-flow__pane.dragging').count()).toBe(0);
    // the wide, invisible hit area of route 1's output edge, near the output node
    const path = page.locator('[data-testid="edge-r1o0"] .edge-hit');
    const box = await path.boundingBox();
    const end = await centre(page, handle('o1', 'u0'));
    await page.mouse.click(end.x - Math.min(30, box!.width / 3), end.y);
    expect(await page.evaluate(() => (window as any).__plivonStore.getState().selection)).toEqual({ kind: 'route', id: 1 });
    expect(await page.locator('.inspector .route-summary').textContent()).toBe('MA-Net3 · U0 +1 → Art-Net·U0');
    const pane = await page.locator('.react-flow__pane').boundingBox();
    await page.mouse.click(pane!.x + pane!.width - 10, pane!.y + pane!.height - 10);
    expect(await page.evaluate(() => (window as any).__plivonStore.getState().selection)).toEqual({ kind: null, id: null });
  });

  it('a left drag on the empty canvas selects the nodes it touches, which then move together as one undo entry', async () => {
    const { page } = await openEditor();
    // away from the canvas's edges, where a selection rectangle pans the view
    await page.locator('.react-flow__controls-zoomout').click();
    await page.locator('.react-flow__controls-zoomout').click();
    await page.waitForTimeout(300);
    const a = await page.locator('[data-id="o1"]').boundingBox();
    const b = await page.locator('[data-id="o2"]').boundingBox();
    // from above-right of the outputs to the middle of the second one
    await drag(page, { x: a!.x + a!.width + 15, y: a!.y - 15 }, { x: b!.x + b!.width / 2, y: b!.y + b!.height / 2 });
    expect(await page.locator('.react-flow__node.selected').evaluateAll((nodes) => nodes.map((n) => n.getAttribute('data-id')))).toEqual(['o1', 'o2']);
    const header = await centre(page, '[data-testid="node-o1"] .node-header .node-label');
    await drag(page, header, { x: header.x, y: header.y + 150 });
    const view = (await graphOf(page)).view ?? {};
    expect(Object.keys(view).sort()).toEqual(['o1', 'o2']);
    expect(view.o2![1] - view.o1![1]).toBe(46);
    expect(await page.evaluate(() => (window as any).__plivonStore.getState().past.length)).toBe(1);
  });
});

describe('inspectors', () => {
  it('the source inspector edits every field', async () => {
    const { page } = await openEditor();
    await act(page, "addSource('sacn')");
    const id = Math.max(...(await graphOf(page)).sources.map((s) => s.id));
    const inspector = page.locator('.inspector');
    await inspector.getByLabel('label').fill('Desk A');
    await inspector.getByRole('button', { name: 'iface' }).click();
    await inspector.getByRole('option', { name: 'en0 · 192.168.1.10' }).click();
    await inspector.getByLabel('port').fill('5569');
    await inspector.getByLabel('port').press('Enter');
    await inspector.getByRole('switch', { name: 'enabled' }).click();
    await inspector.getByTitle('add a universe').click();
    await inspector.getByTitle('on — click to mute').first().click();
    const wire = inspector.getByLabel('Desk A universe (network)').first();
    await wire.fill('40');
    await wire.press('Enter');
    await inspector.getByTitle('remove universe').last().click();
    const s = (await graphOf(page)).sources.find((x) => x.id === id)!;
    expect(s).toMatchObject({ label: 'Desk A', iface: 'en0', enabled: false, kind: { port: 5569, universes: [2, 3, 4, 40] } });
    expect(s.universe_map.map((t) => [t.wire, t.local, t.enabled])).toEqual([[40, 0, false], [2, 1, true], [3, 2, true], [4, 3, true]]);
    await inspector.getByRole('button', { name: 'remove source' }).click();
    await expect.poll(() => inspector.textContent()).toContain('Select a source, output, or route.');
  });

  it('the output inspector edits every field; a port of 70000 reports 65535', async () => {
    const { page } = await openEditor();
    await act(page, "addOutput('sacn')");
    const inspector = page.locator('.inspector');
    await inspector.getByLabel('label').fill('Stage sACN');
    await inspector.getByRole('button', { name: 'iface' }).click();
    await inspector.getByRole('option', { name: '(any)' }).click();
    await inspector.getByRole('button', { name: 'target' }).click();
    await inspector.getByRole('option', { name: 'unicast' }).click();
    expect((await graphOf(page)).outputs[2]?.target).toEqual({ unicast: '192.168.1.255' });
    const ip = inspector.getByLabel('ip');
    await ip.fill('10.0.0.');
    await expect.poll(() => inspector.textContent()).toContain('enter a whole IPv4 address');
    await ip.press('Enter');
    expect((await graphOf(page)).outputs[2]?.target).toEqual({ unicast: '192.168.1.255' });
    await ip.fill('10.0.0.7');
    await ip.press('Enter');
    const entries = () => page.evaluate(() => (window as any).__plivonStore.getState().past.length);
    const before = await entries();
    await inspector.getByLabel('port').fill('70000');
    await inspector.getByLabel('port').press('Enter');
    await expect.poll(() => inspector.getByLabel('port').inputValue()).toBe('65535');
    expect(await entries()).toBe(before + 1);
    await inspector.getByLabel('priority').fill('150');
    await inspector.getByLabel('priority').press('Enter');
    await inspector.getByRole('switch', { name: 'armed' }).click();
    expect((await graphOf(page)).outputs[2]).toMatchObject({
      label: 'Stage sACN',
      iface: '',
      target: { unicast: '10.0.0.7' },
      port: 65535,
      priority: 150,
      enabled: false,
    });
  });

  it('the route inspector edits every field', async () => {
    const { page } = await openEditor();
    await act(page, "select('route', 2)");
    const inspector = page.locator('.inspector');
    await expect.poll(() => inspector.locator('.route-summary').textContent()).toBe('MA-Net3 · U1 → Art-Net·U1');
    await inspector.getByTitle('add a source universe').click();
    await inspector.getByRole('menuitem', { name: 'MA-Net3 · U7' }).click();
    await inspector.getByRole('button', { name: 'combine' }).click();
    await inspector.getByRole('option', { name: 'switch' }).click();
    await inspector.getByTitle('pin active').nth(1).click();
    await inspector.getByTitle('live — click to mute').first().click();
    await inspector.getByTitle('solo').first().click();
    await inspector.getByRole('button', { name: '▸ advanced' }).first().click();
    await inspector.getByLabel('failover ttl').fill('500');
    await inspector.getByLabel('failover ttl').press('Enter');
    await inspector.getByRole('button', { name: 'on loss' }).click();
    await inspector.getByRole('option', { name: 'fade_to_black' }).click();
    await inspector.getByRole('switch', { name: 'auto return' }).click();
    await inspector.getByLabel('fade on switch').fill('300');
    await inspector.getByLabel('fade on switch').press('Enter');
    await inspector.getByTitle('also send to another output').click();
    await inspector.getByRole('menuitem', { name: 'sACN · sACN' }).click();
    const slider = inspector.getByRole('slider', { name: 'output level' });
    await slider.focus();
    await slider.press('Home');
    await inspector.getByRole('button', { name: '▸ advanced' }).click();
    await inspector.getByRole('switch', { name: 'invert' }).click();
    await inspector.getByLabel('max (clamp)').fill('200');
    await inspector.getByLabel('max (clamp)').press('Enter');
    await inspector.getByLabel('channel range from').fill('10');
    await inspector.getByLabel('channel range from').press('Enter');
    await inspector.getByLabel('channel range to').fill('900');
    await inspector.getByLabel('channel range to').press('Enter');
    await inspector.getByTitle('armed — click to mute').last().click();
    const universe = inspector.locator('input[aria-label="output universe"]').last();
    await universe.fill('9');
    await universe.press('Escape');
    await universe.press('Enter');
    let r = (await graphOf(page)).routes.find((x) => x.id === 2)!;
    expect(r).toMatchObject({
      policy: 'single',
      manual_override: 1,
      master: 0,
      failover: { ttl_ms: 500, on_signal_loss: 'fade_to_black', auto_return: true, xfade_ms: 300 },
      modifiers: { invert: true, limit: 200, range_from: 10, range_to: 512 },
      mirrors: [{ output: 2, out_universe: 9, enabled: false }],
    });
    expect(r.inputs.map((i) => [i.local_universe, i.enabled, i.solo])).toEqual([[1, false, true], [7, true, false]]);
    await inspector.getByTitle('remove input').first().click();
    await inspector.getByTitle('remove output').first().click();
    r = (await graphOf(page)).routes.find((x) => x.id === 2)!;
    expect(r).toMatchObject({ output: 2, out_universe: 9, mirrors: [], manual_override: 0 });
    await inspector.getByRole('button', { name: 'remove mapping' }).click();
    expect((await graphOf(page)).routes.some((x) => x.id === 2)).toBe(false);
    await expect.poll(() => inspector.textContent()).toContain('Select a source, output, or route.');
  });

  it('dragging an input by its grip reorders the inputs; a pinned input stays pinned', async () => {
    const { page } = await openEditor();
    await act(page, 'addRouteInput(2, 1, 8)');
    await act(page, 'addRouteInput(2, 1, 9)');
    await act(page, "setPolicy(2, 'single')");
    await act(page, 'flipRoute(2, 2)');
    await act(page, "select('route', 2)");
    const grips = page.locator('.inspector [data-list="route-inputs"] .grip');
    await drag(page, await centre(page, '.inspector [data-list="route-inputs"] [data-row-index="2"] .grip'), await centre(page, '.inspector [data-list="route-inputs"] [data-row-index="0"] .input-label'));
    const r = (await graphOf(page)).routes.find((x) => x.id === 2)!;
    expect(r.inputs.map((i) => i.local_universe)).toEqual([9, 1, 8]);
    expect(r.manual_override).toBe(0);
    expect(await grips.count()).toBe(3);
  });

  it('typing "6" in an Art-Net output universe lists 6… numbers, skipping those other routes send', async () => {
    const { page } = await openEditor();
    await act(page, "select('route', 1)");
    const field = page.locator('.inspector input[aria-label="output universe"]');
    await field.click();
    await field.press('6');
    const options = await page.locator('.inspector .universe-list [role="option"]').allTextContents();
    // universe 6 belongs to route 7 on the same output
    expect(options.slice(0, 11)).toEqual(['U60', 'U61', 'U62', 'U63', 'U64', 'U65', 'U66', 'U67', 'U68', 'U69', 'U600']);
    expect(options).toHaveLength(50);
  });

  it('the universe picker takes exactly the typed number, or keeps the old one and says why', async () => {
    const { page } = await openEditor();
    await act(page, "addSource('sacn')");
    const wires = () => graphOf(page).then((g) => g.sources.at(-1)!.universe_map.map((t) => t.wire));
    const field = page.locator('.inspector input[aria-label="sACN in universe (network)"]').first();
    const note = page.locator('.inspector .universe-refusal');
    // a click selects the text, so typing replaces it
    await field.click();
    await page.keyboard.type('21');
    await page.keyboard.press('Enter');
    expect(await wires()).toEqual([21, 2, 3, 4]);
    await field.click();
    await page.keyboard.type('111');
    await page.keyboard.press('Enter');
    expect(await wires()).toEqual([111, 2, 3, 4]);
    // "11" over 111 is 11, though 110… would be offered first in the list
    await field.click();
    await page.keyboard.type('11');
    await page.keyboard.press('Enter');
    expect(await wires()).toEqual([11, 2, 3, 4]);
    // an emptied field keeps its value
    await field.click();
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Enter');
    expect(await wires()).toEqual([11, 2, 3, 4]);
    expect(await note.textContent()).toBe('type a universe number');
    // a taken "3" keeps 11, it does not become 30
    await field.fill('3');
    await field.press('Enter');
    expect(await wires()).toEqual([11, 2, 3, 4]);
    expect(await note.textContent()).toBe('U3 is already used');
    expect(await field.inputValue()).toBe('11');
    await field.fill('70000');
    await field.press('Enter');
    expect(await wires()).toEqual([11, 2, 3, 4]);
    expect(await note.textContent()).toBe('U70000 is outside 1–63999');
    // leaving with a taken number says so too
    await field.fill('2');
    await field.blur();
    expect(await wires()).toEqual([11, 2, 3, 4]);
    expect(await note.textContent()).toBe('U2 is already used');
    // a candidate chosen from the list is taken as it is: up from 11 (the current value's entry) is 10
    await field.fill('1');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    expect(await wires()).toEqual([10, 2, 3, 4]);
    await field.fill('1');
    await page.locator('.inspector .universe-list [role="option"]', { hasText: /^U12$/ }).click();
    expect(await wires()).toEqual([12, 2, 3, 4]);
  });

  it('one drag of the level slider is one undo entry', async () => {
    const { page } = await openEditor();
    await act(page, "select('route', 3)");
    const slider = page.locator('.inspector [role="slider"]');
    const box = (await slider.boundingBox())!;
    await drag(page, { x: box.x + box.width - 2, y: box.y + box.height / 2 }, { x: box.x + box.width * 0.25, y: box.y + box.height / 2 });
    const state = () => page.evaluate(() => {
      const s = (window as any).__plivonStore.getState();
      return { level: s.graph.routes.find((r: { id: number }) => r.id === 3).master, past: s.past.length };
    });
    const after = await state();
    expect(after.past).toBe(1);
    expect(after.level).toBeGreaterThan(50);
    expect(after.level).toBeLessThan(80);
    expect(await page.locator('.inspector .slider-value').textContent()).toBe(String(after.level));
    await page.getByRole('button', { name: 'Undo' }).click();
    expect(await state()).toEqual({ level: 255, past: 0 });
  });

  it('Ctrl+Z in the label field takes back the typing it holds, then the graph\'s edits', async () => {
    const { page } = await openEditor();
    await page.getByRole('button', { name: 'Blackout' }).click();
    await act(page, "select('output', 1)");
    const label = page.locator('.inspector').getByLabel('label');
    const stored = () => graphOf(page).then((g) => g.outputs[0]!.label);
    const before = await stored();
    await label.click();
    await label.press('End');
    await label.pressSequentially(' X');
    await label.press('Control+z');
    expect(await label.inputValue()).toBe(before);
    expect((await graphOf(page)).master.blackout).toBe(true);
    // nothing held: the graph's undo, from inside the field
    await label.press('Control+z');
    expect((await graphOf(page)).master.blackout).toBe(false);
    await label.press('Control+Shift+z');
    expect((await graphOf(page)).master.blackout).toBe(true);
  });

  it('a label typed in one go is one undo entry, and one Ctrl+Z gives the old label back', async () => {
    const { page } = await openEditor();
    await act(page, "select('source', 1)");
    const label = page.locator('.inspector').getByLabel('label');
    const before = (await graphOf(page)).sources[0]!.label;
    const entries = () => page.evaluate(() => (window as any).__plivonStore.getState().past.length);
    await label.fill('');
    // typed with a pause in the middle that lets the first part become an edit
    await label.pressSequentially('FOH D', { delay: 30 });
    await expect.poll(() => graphOf(page).then((g) => g.sources[0]!.label)).toBe('FOH D');
    await label.pressSequentially('esk A', { delay: 30 });
    await label.press('Enter');
    expect((await graphOf(page)).sources[0]!.label).toBe('FOH Desk A');
    expect(await entries()).toBe(1);
    await expect.poll(() => page.locator('[data-testid="node-s1"]').textContent()).toContain('FOH Desk A');
    await label.press('Control+z');
    expect((await graphOf(page)).sources[0]!.label).toBe(before);
    expect(await label.inputValue()).toBe(before);
    // leaving the field ends the entry: typing again is a new one
    await label.press('Control+Shift+z');
    await label.blur();
    await label.fill('FOH Desk B');
    await label.blur();
    expect(await entries()).toBe(2);
  });

  it('a number brought into range says so beside the field', async () => {
    const { page } = await openEditor();
    await act(page, "select('route', 2)");
    const inspector = page.locator('.inspector');
    await inspector.getByRole('button', { name: '▸ advanced' }).first().click();
    await inspector.getByLabel('failover ttl').fill('99999999999');
    await inspector.getByLabel('failover ttl').press('Enter');
    expect((await graphOf(page)).routes.find((r) => r.id === 2)!.failover.ttl_ms).toBe(4294967295);
    expect(await inspector.locator('.field-note').textContent()).toBe('limited to 4294967295 (max)');
  });
});

describe('crash guard', () => {
  it('shows the error in place of the canvas and draws it again on retry', async () => {
    const { page, console } = await openEditor();
    await page.evaluate(() => {
      const st = (window as any).__plivonStore;
      (window as any).__good = st.getState().graph;
      st.setState({ graph: { ...st.getState().graph, routes: [{ id: 1 }] } });
    });
    await page.waitForSelector('.crash-guard');
    expect(await page.locator('.crash-guard').textContent()).toContain('⚠ This view crashed:');
    expect(console.some((line) => line.startsWith('[Plivon] view render error:'))).toBe(true);
    await page.evaluate(() => (window as any).__plivonStore.setState({ graph: (window as any).__good }));
    await page.getByRole('button', { name: 'retry' }).click();
    await page.waitForSelector('[data-testid="node-s1"]');
  });
});

describe('in the desktop window', () => {
  /** A stand-in for the shell: records commands and answers with compact JSON text. */
  function shell(graphText: string) {
    const w = window as any;
    w.__sent = [];
    let graph = graphText;
    w.webkit = {
      messageHandlers: {
        plivon: {
          postMessage: async (m: { command: string; argsJson: string }) => {
            w.__sent.push(m.command);
            if (m.command === 'get_routing_graph') return graph;
            if (m.command === 'set_routing_graph') graph = JSON.stringify(JSON.parse(m.argsJson).graph);
            if (m.command === 'list_interfaces') return '[{"name":"eth0","ipv4":"10.0.0.2","up":true,"loopback":false}]';
            if (m.command === 'get_features') return '{"manet":false}';
            return 'null';
          },
        },
      },
    };
  }

  it('an edit the shell refuses is taken back with its reason shown, and no unsaved mark stays', async () => {
    const context = await view.browser.newContext({ viewport: { width: 1280, height: 800 } });
    const show = {
      version: 2,
      sources: [{ id: 1, label: 'Desk', kind: { kind: 'art_net', port: 6454 }, iface: '', enabled: true, universe_map: [{ wire: 0, local: 0, enabled: true }] }],
      outputs: [1, 2].map((id) => ({ id, label: `Out ${id}`, kind: 'art_net', iface: '', target: 'broadcast', port: 6454, enabled: true, priority: 100, patch: null })),
      routes: [{
        id: 1, output: 1, out_universe: 0, output_enabled: true, policy: 'priority', master: 255, manual_override: null, enabled: true,
        inputs: [{ source: 1, local_universe: 0, scale: 255, honor_priority: false, enabled: true, solo: false }],
        mirrors: [{ output: 2, out_universe: 0, enabled: true }],
        failover: { ttl_ms: 2000, on_signal_loss: 'hold_last_look', auto_return: false, xfade_ms: 0 },
        modifiers: { invert: false, limit: 255, range_from: 1, range_to: 512 },
      }],
      master: { level: 255, blackout: false, fade_ms: 0 },
      frame_hz: 44,
    };
    await context.addInitScript((text) => {
      (window as any).webkit = {
        messageHandlers: {
          plivon: {
            postMessage: async (m: { command: string }) => {
              if (m.command === 'get_routing_graph') return text;
              if (m.command === 'set_routing_graph') throw 'route 1: mirror output 2 does not exist';
              if (m.command === 'get_features') return '{"manet":false}';
              return 'null';
            },
          },
        },
      };
    }, JSON.stringify(show));
    const page = await context.newPage();
    await page.goto(view.server.url);
    await page.waitForFunction(() => (window as any).__plivonStore?.getState().graph !== null);
    await page.evaluate(() => (window as any).__plivonStore.setState({ screen: 'editor' }));
    await act(page, "select('output', 2)");
    await page.locator('.inspector').getByRole('button', { name: 'remove output' }).click();
    const notice = page.locator('.inspector .edit-notice');
    await expect.poll(() => notice.textContent()).toContain('Not applied: route 1: mirror output 2 does not exist');
    expect((await graphOf(page)).outputs.map((o) => o.id)).toEqual([1, 2]);
    await expect.poll(() => page.evaluate(() => (window as any).__plivonStore.getState().dirty)).toBe(false);
    expect(await page.locator('.toolbar').textContent()).not.toContain('•');
    await context.close();
  });

  it('Start reads the engine\'s statistics, Blackout turns red, and every edit goes to the shell', async () => {
    const context = await view.browser.newContext({ viewport: { width: 1280, height: 800 } });
    const show = { version: 2, sources: [], outputs: [], routes: [], master: { level: 255, blackout: false, fade_ms: 0 }, frame_hz: 44 };
    await context.addInitScript(shell, JSON.stringify(show));
    const page = await context.newPage();
    await page.goto(view.server.url);
    await page.waitForFunction(() => (window as any).__plivonStore?.getState().graph !== null);
    await page.evaluate(() => (window as any).__plivonStore.setState({ screen: 'editor' }));
    const start = page.getByRole('button', { name: '▶ Start' });
    await start.click();
    const stats = { running: true, signal: false, in_pps: 0, in_kbps: 0, input_iface: '', artnet: { enabled: false, out_pps: 0, out_kbps: 0, iface: '', target: '' }, sacn: { enabled: false, out_pps: 0, out_kbps: 0, iface: '', target: '' }, error: null };
    await page.evaluate((text) => (window as any).__plivonEmit('bridge:stats', text), JSON.stringify(stats));
    await page.getByRole('button', { name: '■ Stop' }).click();
    await page.getByRole('button', { name: 'Blackout' }).click();
    expect(await page.getByRole('button', { name: 'Blackout' }).getAttribute('class')).toContain(' on');
    await page.locator('.side-panel').getByTitle('add output').click();
    await page.getByRole('menuitem', { name: 'Art-Net output' }).click();
    await page.locator('.inspector').getByRole('button', { name: 'iface' }).click();
    expect(await page.locator('.inspector [role="option"]').allTextContents()).toEqual(['(any)', 'eth0 · 10.0.0.2']);
    const sent: string[] = await page.evaluate(() => (window as any).__sent);
    expect(sent.filter((c) => ['start_engine', 'stop_engine', 'set_routing_graph'].includes(c))).toEqual([
      'start_engine',
      'stop_engine',
      'set_routing_graph',
      'set_routing_graph',
    ]);
    await context.close();
  });
});
