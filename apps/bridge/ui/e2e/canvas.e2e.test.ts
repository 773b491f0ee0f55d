import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Page } from 'playwright-core';
import { servedView } from './harness';
import { act, closeEditors, openEditor } from './editorPage';
import { emit, openDesktopPage } from './fakeDesktop';
import { gridShow, outputRecord, routeRecord, showRecord, sourceRecord } from './showRecords';
import { DETAIL_ZOOM } from '../src/canvas/inView';

vi.setConfig({ testTimeout: 120_000 });

const view = servedView();
const closeLater: Page[] = [];
afterEach(async () => {
  await closeEditors();
  await Promise.all(closeLater.splice(0).map((p) => p.context().close()));
});

interface Audit {
  /** Edge ids the graph calls for (one per input, one per target of every route). */
  expected: string[];
  drawn: string[];
  /** Edges whose ends are more than 2 px from the outer side of their handles. */
  misplaced: string[];
  /** Edges with an end at a stand-in, which has no handles to check against. */
  atStandIns: number;
}

/**
 * Every edge the graph calls for, against the edges drawn, and whether each drawn edge ends on its
 * handles as the browser lays them out.
 */
function audit(page: Page): Promise<Audit> {
  return page.evaluate(() => {
    const g = (window as any).__plivonStore.getState().graph;
    const expected: string[] = [];
    for (const r of g.routes) {
      r.inputs.forEach((_: unknown, i: number) => expected.push(`r${r.id}i${i}`));
      [r, ...r.mirrors].forEach((_: unknown, i: number) => expected.push(`r${r.id}o${i}`));
    }
    const drawn: string[] = [];
    const misplaced: string[] = [];
    let atStandIns = 0;
    const handleEnd = (node: string, handle: string, side: 'source' | 'target') => {
      if (document.querySelector(`[data-id="${node}"] .node-stand-in`)) return 'stand-in' as const;
      const el = document.querySelector(`[data-id="${node}"] .react-flow__handle.${side}[data-handleid="${handle}"]`);
      if (!el) return null;
      const b = el.getBoundingClientRect();
      return { x: side === 'source' ? b.right : b.left, y: b.top + b.height / 2 };
    };
    for (const g0 of document.querySelectorAll('[data-testid^="edge-r"]')) {
      const id = g0.getAttribute('data-testid')!.slice(5);
      drawn.push(id);
      const path = g0.querySelector('path') as SVGPathElement;
      const m = path.getScreenCTM()!;
      const at = (len: number) => new DOMPoint(path.getPointAtLength(len).x, path.getPointAtLength(len).y).matrixTransform(m);
      const [, routeId, io, index] = /^r(\d+)([io])(\d+)$/.exec(id)!;
      const route = g.routes.find((r: any) => r.id === Number(routeId));
      let from;
      let to;
      if (io === 'i') {
        const input = route.inputs[Number(index)];
        from = handleEnd(`s${input.source}`, `u${input.local_universe}`, 'source');
        to = handleEnd(`m${routeId}`, `in${index}`, 'target');
      } else {
        const t = [route, ...route.mirrors][Number(index)];
        from = handleEnd(`m${routeId}`, 'out', 'source');
        to = handleEnd(`o${t.output}`, `u${t.out_universe}`, 'target');
      }
      const start = at(0);
      const end = at(path.getTotalLength());
      const near = (p: DOMPoint, q: { x: number; y: number } | null) => q !== null && Math.hypot(p.x - q.x, p.y - q.y) <= 2;
      if (from === 'stand-in' || to === 'stand-in') atStandIns++;
      else if (!near(start, from) || !near(end, to)) misplaced.push(id);
    }
    return { expected: expected.sort(), drawn: drawn.sort(), misplaced, atStandIns };
  });
}

/**
 * Waits until React has drawn what the store holds, the page has been idle, and no stand-in has been
 * drawn in full for a few frames (nodes coming into view are drawn a few per frame), then audits.
 */
async function settledAudit(page: Page): Promise<Audit> {
  await page.waitForTimeout(200);
  await page.evaluate(() => new Promise((r) => requestIdleCallback(() => requestAnimationFrame(() => requestAnimationFrame(r)))));
  await standInsSettled(page);
  return audit(page);
}

/** The number of stand-ins, once it has stayed the same for five frames. */
function standInsSettled(page: Page): Promise<number> {
  return page.evaluate(
    () =>
      new Promise<number>((resolve) => {
        let last = -1;
        let same = 0;
        const check = () => {
          const n = document.querySelectorAll('.node-stand-in').length;
          same = n === last ? same + 1 : 0;
          last = n;
          if (same >= 5) resolve(n);
          else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      }),
  );
}

/**
 * Pans with the middle button until the first route is in the top third of the view: zoomed in, the
 * view shows the middle of a long route column, and the sources and outputs sit at its top.
 */
async function panToTop(page: Page): Promise<void> {
  const pane = (await page.locator('.react-flow__pane').boundingBox())!;
  for (let i = 0; i < 4; i++) {
    const m1 = (await page.locator('[data-id="m1"]').boundingBox())!;
    const by = Math.min(pane.y + pane.height / 3 - m1.y, pane.height - 120);
    if (by < 1) break;
    const x = pane.x + pane.width / 2;
    await page.mouse.move(x, pane.y + 60);
    await page.mouse.down({ button: 'middle' });
    await page.mouse.move(x, pane.y + 60 + by, { steps: 10 });
    await page.mouse.up({ button: 'middle' });
  }
}

/** Presses the zoom controls' "+" until the canvas is zoomed in far enough to read its nodes. */
async function zoomInToRead(page: Page): Promise<void> {
  for (let i = 0; i < 10 && (await zoom(page)) < DETAIL_ZOOM; i++) await page.locator('.react-flow__controls-zoomin').click();
  expect(await zoom(page)).toBeGreaterThanOrEqual(DETAIL_ZOOM);
}

describe('every input and target has its edge, ending on its handles', () => {
  it.each([
    // route 2 is collapsed: its new input handle is added to a node already measured
    { name: 'a second input on a collapsed route', steps: ['addRouteInput(2, 1, 7)'] },
    { name: 'a new route to a collapsed output', steps: ['addRouteFull(1, 9, 2)'] },
    { name: 'a mirror to a collapsed output', steps: ['addRouteOutput(5, 2)'] },
    // slot 31 freed, then the tap on slot 3 moved there: the routes reading it follow to a new handle
    { name: 'a re-pointed MA-Net3 tap', steps: ['removeSourceUniverse(1, 31)', 'setSourceUniverseWire(1, 3, 31)'] },
    { name: 'an expanded route and output, then a second input', steps: ['toggleExpanded(4)', 'toggleOutputExpanded(1)', 'addRouteInput(4, 1, 12)'] },
  ])('$name', async ({ steps }) => {
    const { page, errors } = await openEditor(view);
    expect((await settledAudit(page)).misplaced).toEqual([]);
    for (const step of steps) await act(page, step);
    const { expected, drawn, misplaced, atStandIns } = await settledAudit(page);
    expect(drawn).toEqual(expected);
    expect(misplaced).toEqual([]);
    // the sample show fits at a readable zoom: every node is drawn in full, every end is checked
    expect(atStandIns).toBe(0);
    expect(errors).toEqual([]);
  });

  it('a project opened while the editor is open', async () => {
    const { page } = await openEditor(view);
    // 8 desks of 32 slots; 96 routes with two inputs each on two outputs
    const range = (n: number) => Array.from({ length: n }, (_, i) => i);
    const show = showRecord(
      range(8).map((i) => sourceRecord(i + 1, `Desk ${i + 1}`, 'art_net', range(32))),
      [outputRecord(1, 'Out 1', 'art_net'), outputRecord(2, 'Out 2', 'art_net')],
      range(96).map((i) => routeRecord(i + 1, (i % 2) + 1, i, [[(i % 8) + 1, i % 32], [((i + 1) % 8) + 1, (i + 5) % 32]])),
    );
    await page.evaluate((g) => (window as any).__plivonStore.getState().openGraph(g, null), show);
    // fitted too far out to read: the nodes are stand-ins, the edges all there
    const fitted = await settledAudit(page);
    expect(fitted.expected.length).toBe(288);
    expect(fitted.drawn).toEqual(fitted.expected);
    expect(fitted.atStandIns).toBe(288);
    // zoomed in at the top, the edges of the nodes now drawn in full end on their handles
    await zoomInToRead(page);
    await panToTop(page);
    const { expected, drawn, misplaced, atStandIns } = await settledAudit(page);
    expect(drawn).toEqual(expected);
    expect(misplaced).toEqual([]);
    expect(288 - atStandIns).toBeGreaterThan(40);
  });
});

/** Presses Tab until the focused element passes `test` (run in the page); fails after `limit` presses. */
async function tabUntil(page: Page, test: string, limit = 80): Promise<void> {
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press('Tab');
    if (await page.evaluate(`(() => { const el = document.activeElement; return ${test}; })()`)) return;
  }
  throw new Error(`no element with ${test} reached by Tab`);
}

const selection = (page: Page) => page.evaluate(() => (window as any).__plivonStore.getState().selection);
const inInspector = (page: Page) => page.evaluate(() => document.activeElement?.closest('.inspector') !== null);

describe('keyboard only', () => {
  it('an output row is selected with Enter, and Tab goes on to its inspector', async () => {
    const { page, errors } = await openEditor(view);
    expect(await page.locator('.side-panel [role="button"].panel-row').allTextContents()).toEqual(['Art-Net· Art-Net', 'sACN· sACN']);
    await tabUntil(page, `el.matches('.panel-row[role="button"]') && el.textContent.includes('sACN')`);
    await page.keyboard.press('Enter');
    expect(await selection(page)).toEqual({ kind: 'output', id: 2 });
    await page.keyboard.press('Tab');
    expect(await inInspector(page)).toBe(true);
    expect(errors).toEqual([]);
  });

  it('a route is selected with Space, Tab goes on to its inspector, Delete removes it and Ctrl+Z brings it back', async () => {
    const { page, errors } = await openEditor(view);
    await tabUntil(page, `el.dataset.id === 'm1'`);
    await page.keyboard.press(' ');
    expect(await selection(page)).toEqual({ kind: 'route', id: 1 });
    await page.keyboard.press('Tab');
    expect(await inInspector(page)).toBe(true);
    await page.keyboard.press('Delete');
    const ids = () => page.evaluate(() => (window as any).__plivonStore.getState().graph.routes.map((r: { id: number }) => r.id));
    expect(await ids()).not.toContain(1);
    expect(await selection(page)).toEqual({ kind: null, id: null });
    await page.keyboard.press('Control+z');
    expect(await ids()).toContain(1);
    await page.locator('[data-testid="edge-r1o0"]').waitFor({ state: 'attached' });
    expect(errors).toEqual([]);
  });

  it('Backspace in a text field edits the text and removes nothing; outside it removes the selected source', async () => {
    const { page } = await openEditor(view);
    await tabUntil(page, `el.matches('.panel-row') && el.textContent.startsWith('MA-Net3')`);
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    const label = page.locator('.inspector input[aria-label="label"]');
    expect(await label.evaluate((el) => el === document.activeElement)).toBe(true);
    await page.keyboard.press('End');
    await page.keyboard.press('Backspace');
    expect(await label.inputValue()).toBe('MA-Net');
    const sources = () => page.evaluate(() => (window as any).__plivonStore.getState().graph.sources.length);
    expect(await sources()).toBe(1);
    // back out of the field onto the canvas, where Backspace removes the selection
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Backspace');
    expect(await sources()).toBe(0);
  });
});

/** The canvas's zoom, read from the viewport's transform. */
const zoom = (page: Page) =>
  page.evaluate(() => Number(/scale\(([\d.]+)\)/.exec((document.querySelector('.react-flow__viewport') as HTMLElement).style.transform)?.[1]));

/** Nodes whose box overlaps the zoom controls, or lies outside the canvas. */
const hiddenNodes = (page: Page) =>
  page.evaluate(() => {
    const controls = document.querySelector('.react-flow__controls')!.getBoundingClientRect();
    const pane = document.querySelector('.react-flow__pane')!.getBoundingClientRect();
    const out: string[] = [];
    for (const n of document.querySelectorAll('.react-flow__node')) {
      const b = n.getBoundingClientRect();
      const overControls = b.left < controls.right && controls.left < b.right && b.top < controls.bottom && controls.top < b.bottom;
      const outside = b.left < pane.left || b.right > pane.right || b.top < pane.top || b.bottom > pane.bottom;
      if (overControls || outside) out.push(n.getAttribute('data-id')!);
    }
    return out;
  });

describe('fit and zoom', () => {
  it('the first fit leaves room around the nodes, clear of the zoom controls', async () => {
    const { page } = await openEditor(view, { width: 1400, height: 900 });
    await page.locator('[data-testid="node-m1"]').waitFor();
    await page.waitForTimeout(300);
    // the sample show's 34 routes are taller than the view: the routes below run out of it
    await act(page, 'toggleSourceExpanded(1)');
    const hidden = await hiddenNodes(page);
    expect(hidden.filter((id) => !id.startsWith('m'))).toEqual([]);
  });

  it('a small show opened is not blown up; later nodes appear in view; cut route titles keep universe and policy and have a tooltip', async () => {
    const { page } = await openEditor(view);
    const show = showRecord(
      [sourceRecord(1, 'FOH Desk A main console', 'sacn', [1])],
      [outputRecord(1, 'Dimmer rack stage left', 'art_net')],
      [routeRecord(1, 1, 12, [[1, 0]], 'single')],
    );
    await page.evaluate((g) => (window as any).__plivonStore.getState().openGraph(g, null), show);
    await page.locator('[data-testid="node-m1"]').waitFor();
    await page.waitForTimeout(300);
    expect(await zoom(page)).toBeLessThanOrEqual(1);
    expect(await hiddenNodes(page)).toEqual([]);
    await act(page, "addOutput('sacn')");
    await act(page, "addSource('art_net')");
    await page.waitForTimeout(200);
    expect(await hiddenNodes(page)).toEqual([]);

    const title = page.locator('[data-testid="node-m1"] .route-title');
    expect(await title.getAttribute('title')).toBe('FOH Desk A main console·U1 → Dimmer rack stage left·U12 sw');
    const box = (await page.locator('[data-testid="node-m1"] .node-header').boundingBox())!;
    const fixed = await page.locator('[data-testid="node-m1"] .title-fixed').evaluateAll((els) => els.map((e) => [e.textContent, e.getBoundingClientRect().right]));
    expect(fixed.map(([text]) => text)).toEqual(['·U1', '\u00a0→\u00a0', '·U12', '\u00a0sw']);
    for (const [, right] of fixed) expect(right as number).toBeLessThanOrEqual(box.x + box.width);
  });
});

describe('a show larger than the view', () => {
  // 16 desks, 200 routes on 4 outputs: at the least zoom the route column runs far out of the view
  const openLarge = async () => {
    const opened = await openEditor(view);
    await opened.page.evaluate((g) => (window as any).__plivonStore.getState().openGraph(g, null), gridShow(16, 8, 200, 4));
    await opened.page.locator('[data-testid="node-m200"]').waitFor({ state: 'attached' });
    return opened;
  };
  const standIns = (page: Page) => page.locator('.node-stand-in').count();

  it('Tab reaches every node in order, each drawn in full when it has the focus, and every edge is drawn throughout', async () => {
    const { page, errors } = await openLarge();
    expect(await standIns(page)).toBeGreaterThan(50);
    const order: string[] = await page.locator('.react-flow__node').evaluateAll((els) => els.map((e) => e.getAttribute('data-id')!));
    expect(order).toHaveLength(220);
    expect(await page.locator('[data-testid^="edge-r"]').count()).toBe(400);

    const reached: string[] = [];
    const drawnAsStandIn: string[] = [];
    for (let press = 0; press < 2000; press++) {
      await page.keyboard.press('Tab');
      const at = await page.evaluate(() => {
        const node = document.activeElement?.closest('.react-flow__node');
        return node ? { id: node.getAttribute('data-id')!, standIn: node.querySelector('.node-stand-in') !== null } : null;
      });
      if (!at) {
        if (reached.length > 0) break;
        continue;
      }
      if (reached[reached.length - 1] !== at.id) reached.push(at.id);
      if (at.standIn) drawnAsStandIn.push(at.id);
    }
    expect(reached).toEqual(order);
    expect(drawnAsStandIn).toEqual([]);
    // too far out to read: each node went back to its stand-in when the focus left it
    expect(await standIns(page)).toBe(220);
    expect(await page.locator('[data-testid^="edge-r"]').count()).toBe(400);
    expect(errors).toEqual([]);
  });

  it('at the fitted zoom every node is a stand-in and no dot grid is drawn; zoomed in to read, those in view and a quarter beyond are drawn in full, a few per frame; zoomed out, stand-ins again', async () => {
    const { page, errors } = await openLarge();
    expect(await zoom(page)).toBeLessThan(DETAIL_ZOOM);
    expect(await standIns(page)).toBe(220);
    const dots = () => page.locator('[data-testid="rf__background"]').count();
    expect(await dots()).toBe(0);
    // the store asks for no frames of expanded nodes drawn as stand-ins
    const zoomedOut = () => page.evaluate(() => (window as any).__plivonStore.getState().canvasZoomedOut);
    expect(await zoomedOut()).toBe(true);
    // by where they are on screen: in view or within a quarter of its size beside it, or further out
    const drawn = () =>
      page.evaluate(() => {
        const pane = document.querySelector('.react-flow__pane')!.getBoundingClientRect();
        const [mx, my] = [pane.width / 4, pane.height / 4];
        const near: string[] = [];
        const far: string[] = [];
        for (const n of document.querySelectorAll<HTMLElement>('.react-flow__node')) {
          const b = n.getBoundingClientRect();
          const standIn = n.querySelector('.node-stand-in') !== null;
          // a few pixels clear of the margin's border either way, so that rounding cannot decide
          const within = (slack: number) => b.right > pane.left - mx + slack && b.left < pane.right + mx - slack && b.bottom > pane.top - my + slack && b.top < pane.bottom + my - slack;
          if (within(4) && standIn) near.push(n.dataset.id!);
          if (!within(-4) && !standIn) far.push(n.dataset.id!);
        }
        return { near, far };
      });
    // counted each frame while they are drawn: never more than a few new ones in one frame
    const mostInAFrame = page.evaluate(
      () =>
        new Promise<number>((resolve) => {
          let last = document.querySelectorAll('.node-stand-in').length;
          let most = 0;
          let quiet = 0;
          const check = () => {
            const n = document.querySelectorAll('.node-stand-in').length;
            most = Math.max(most, last - n);
            quiet = n === last ? quiet + 1 : 0;
            last = n;
            // from the first node drawn in full until none has been for ten frames
            if (most > 0 && quiet >= 10) resolve(most);
            else requestAnimationFrame(check);
          };
          requestAnimationFrame(check);
        }),
    );
    await zoomInToRead(page);
    expect(await mostInAFrame).toBeLessThanOrEqual(8);
    expect(await drawn()).toEqual({ near: [], far: [] });
    expect(await dots()).toBe(1);
    expect(await zoomedOut()).toBe(false);
    const full = 220 - (await standIns(page));
    expect(full).toBeGreaterThan(20);
    expect(await page.locator('[data-testid^="edge-r"]').count()).toBe(400);

    await page.locator('.react-flow__controls-zoomout').click();
    expect(await zoom(page)).toBeLessThan(DETAIL_ZOOM);
    expect(await standIns(page)).toBe(220);
    expect(await dots()).toBe(0);
    expect(await zoomedOut()).toBe(true);
    expect(await page.locator('[data-testid^="edge-r"]').count()).toBe(400);
    expect(errors).toEqual([]);
  });

  it('a stand-in clicked at the fitted zoom is selected and drawn in full, and only it', async () => {
    const { page, errors } = await openLarge();
    const route = page.locator('[data-id="m100"]');
    expect(await route.locator('.node-stand-in').count()).toBe(1);
    const box = (await route.boundingBox())!;
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    expect(await selection(page)).toEqual({ kind: 'route', id: 100 });
    expect(await route.locator('.node-stand-in').count()).toBe(0);
    expect(await route.locator('.react-flow__handle[data-handleid="out"]').count()).toBe(1);
    expect(await standIns(page)).toBe(219);
    expect(errors).toEqual([]);
  });

  it('at the fitted zoom, a button of the node reached by Tab takes its click; a press on another node returns the first to its stand-in', async () => {
    const { page, errors } = await openLarge();
    await tabUntil(page, `el.dataset.id === 'm1'`, 200);
    const m1 = page.locator('[data-id="m1"]');
    expect(await m1.locator('.node-stand-in').count()).toBe(0);
    await m1.locator('button.expand').click();
    expect(await page.evaluate(() => [...(window as any).__plivonStore.getState().expandedRoutes])).toEqual([1]);
    expect(await m1.locator('.node-stand-in').count()).toBe(0);
    const other = (await page.locator('[data-id="m8"]').boundingBox())!;
    await page.mouse.click(other.x + other.width / 2, other.y + other.height / 2);
    expect(await selection(page)).toEqual({ kind: 'route', id: 8 });
    expect(await m1.locator('.node-stand-in').count()).toBe(1);
    expect(errors).toEqual([]);
  });

  it('nodes panned into view are drawn in full, and their handles take a connection', async () => {
    const { page, errors } = await openLarge();
    expect(await page.locator('[data-testid="node-o2"].node-stand-in').count()).toBe(1);
    await zoomInToRead(page);
    await panToTop(page);
    const drawnInFull = async () => {
      await standInsSettled(page);
      for (const id of ['m1', 'o1', 'o2']) expect(await page.locator(`[data-testid="node-${id}"]:not(.node-stand-in) .node-header button`).count()).toBeGreaterThan(0);
    };
    await drawnInFull();
    // out to where they are stand-ins and back: drawn in full once more, with handles the toolkit knows again
    await page.locator('.react-flow__controls-zoomout').click();
    expect(await page.locator('[data-testid="node-o2"].node-stand-in').count()).toBe(1);
    await zoomInToRead(page);
    await drawnInFull();
    const centre = async (selector: string) => {
      const b = (await page.locator(selector).boundingBox())!;
      return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
    };
    const from = await centre('[data-id="m1"] .react-flow__handle[data-handleid="out"]');
    // dropped beside the handle, not on it: the toolkit finds it only from what it measured of the node
    const handleAt = await centre('[data-id="o2"] .react-flow__handle[data-handleid="new"]');
    const to = { x: handleAt.x + 4, y: handleAt.y };
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 8 });
    await page.mouse.move(to.x, to.y, { steps: 8 });
    await page.mouse.up();
    const route1 = await page.evaluate(() => (window as any).__plivonStore.getState().graph.routes.find((r: { id: number }) => r.id === 1));
    expect(route1.mirrors.map((m: { output: number }) => m.output)).toEqual([2]);
    expect(errors).toEqual([]);
  });
});

describe('edge looks', () => {
  it('follow level reports, the live input and the selection: live edges carry the dash, the selected route is white', async () => {
    // route 1: desk A slot 0 to Out U0; route 2: desk A slot 1, backed up by desk B, to Out U1
    const show = showRecord(
      [sourceRecord(1, 'Desk A', 'art_net', [0, 1]), sourceRecord(2, 'Desk B', 'art_net', [0])],
      [outputRecord(1, 'Out', 'art_net')],
      [routeRecord(1, 1, 0, [[1, 0]]), routeRecord(2, 1, 1, [[1, 1], [2, 0]])],
    );
    const { page, errors } = await openDesktopPage(view.browser, view.server.url, { answers: { get_routing_graph: show, list_interfaces: [], get_features: { manet: false } } }, { width: 1400, height: 900 });
    closeLater.push(page);
    await page.waitForFunction(() => (window as any).__plivonStore?.getState().graph?.routes.length === 2);
    await page.evaluate(() => (window as any).__plivonStore.setState({ screen: 'editor' }));
    await page.locator('[data-testid="edge-r2i1"]').waitFor({ state: 'attached' });
    const looks = () =>
      page.evaluate(() => {
        const out: Record<string, string> = {};
        for (const g of document.querySelectorAll('[data-testid^="edge-r"]')) {
          const id = g.getAttribute('data-testid')!.slice(5);
          const dash = document.querySelector(`[data-testid="flow-${id}"]`) !== null;
          out[id] = `${getComputedStyle(g.querySelector('path')!).stroke}${dash ? ' dash' : ''}`;
        }
        return out;
      });
    const [accent, grey, white] = ['rgb(255, 106, 46)', 'rgb(107, 107, 107)', 'rgb(255, 255, 255)'];
    const level = (id: number, out: number, max: number) => ({ id, out_universe: out, active_chans: 1, max_level: max });

    // nothing live: enabled inputs in the accent colour (dimmed), targets grey, no dash
    expect(await looks()).toEqual({ r1i0: accent, r1o0: grey, r2i0: accent, r2i1: accent, r2o0: grey });

    await emit(page, 'route:levels', [level(1, 0, 255), level(2, 1, 40)]);
    await emit(page, 'route:active-source', { route: 2, active: 1, reason: 'priority' });
    await expect.poll(looks).toEqual({ r1i0: `${accent} dash`, r1o0: `${accent} dash`, r2i0: accent, r2i1: `${accent} dash`, r2o0: `${accent} dash` });

    // clicking route 1's output edge selects the route: its edges turn white and lose the dash
    const hit = (await page.locator('[data-testid="edge-r1o0"] .edge-hit').boundingBox())!;
    await page.mouse.click(hit.x + hit.width / 2, hit.y + hit.height / 2);
    expect(await page.evaluate(() => (window as any).__plivonStore.getState().selection)).toEqual({ kind: 'route', id: 1 });
    await expect.poll(looks).toEqual({ r1i0: white, r1o0: white, r2i0: accent, r2i1: `${accent} dash`, r2o0: `${accent} dash` });

    // route 2 goes dark: its dashes stop
    await emit(page, 'route:levels', [level(2, 1, 0)]);
    await expect.poll(looks).toEqual({ r1i0: white, r1o0: white, r2i0: accent, r2i1: accent, r2o0: grey });
    expect(errors).toEqual([]);
  });
});
