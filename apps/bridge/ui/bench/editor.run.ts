// Editor speed on a large show: 64 sources × 32 taps, 256 routes, 16 outputs, in Debian's Chromium
// with a stand-in shell (desktop mode). Reports the first render of the editor, main-thread work per
// frame while panning and while dragging a node, the work one level report causes, and the CPU the
// whole browser spends while light flows through 16 or 256 routes and nothing else happens.
//
//   npm run bench:editor
//
// Figures depend on the machine's load; run it on a quiet machine when comparing. The main thread's
// CPU time (from /proc, 10 ms ticks) is given beside the task times: it does not grow while other
// work holds the cores.

import { it } from 'vitest';
import type { CDPSession, Page } from 'playwright-core';
import { launchChromium, serveDist } from '../e2e/harness';
import { gridShow } from '../e2e/showRecords';
import { installShell, OUTPUTS, ROUTES, SOURCES, TAPS, taskMs } from './bigShow';
import { browserCpu, pageRenderer, rendererMainCpu } from './rendererCpu';
import { DETAIL_ZOOM } from '../src/canvas/inView';
import { firstRenderDone } from './firstRenderDone';

/** Main-thread work per step of a pointer gesture, and the frame intervals seen meanwhile. */
async function gesture(page: Page, cdp: CDPSession, button: 'left' | 'middle', from: { x: number; y: number }, steps: number) {
  await page.evaluate(() => {
    const w = window as any;
    w.__frames = [];
    let last = performance.now();
    const tick = (t: number) => {
      w.__frames.push(t - last);
      last = t;
      if (w.__frames.length < 100000) w.__raf = requestAnimationFrame(tick);
    };
    w.__raf = requestAnimationFrame(tick);
  });
  await page.mouse.move(from.x, from.y);
  await page.mouse.down({ button });
  const before = await taskMs(cdp);
  const cpuBefore = rendererMainCpu();
  for (let i = 1; i <= steps; i++) {
    await page.mouse.move(from.x + i * 2, from.y + i, { steps: 1 });
  }
  const after = await taskMs(cdp);
  const cpuMs = (rendererMainCpu() - cpuBefore) * 1000;
  await page.mouse.up({ button });
  const frames: number[] = await page.evaluate(() => {
    const w = window as any;
    cancelAnimationFrame(w.__raf);
    return w.__frames.slice(1);
  });
  frames.sort((a, b) => a - b);
  const pct = (p: number) => frames[Math.min(frames.length - 1, Math.floor(p * frames.length))] ?? 0;
  return { perStepMs: (after - before) / steps, cpuPerStepMs: cpuMs / steps, frameP50: pct(0.5), frameP95: pct(0.95) };
}

it('editor speed on 64 sources × 32 taps, 256 routes, 16 outputs', async () => {
  const server = await serveDist();
  const browser = await launchChromium();
  try {
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    await page.addInitScript(installShell, JSON.stringify(gridShow(SOURCES, TAPS, ROUTES, OUTPUTS)));
    await page.goto(server.url);
    await page.waitForFunction(() => (window as any).__plivonStore?.getState().graph?.routes.length === 256);
    const renderer = await pageRenderer(page);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');

    // first render: from switching to the editor until every node shows its content and every edge is drawn
    const before = await taskMs(cdp);
    const cpuBefore = rendererMainCpu(renderer);
    const firstRender = await page.evaluate(firstRenderDone, { nodes: SOURCES + ROUTES + OUTPUTS, detailZoom: DETAIL_ZOOM });
    const firstRenderCpu = (rendererMainCpu(renderer) - cpuBefore) * 1000;
    await page.waitForTimeout(500);
    const firstRenderTasks = (await taskMs(cdp)) - before;
    // let the toolkit finish measuring before the gestures
    await page.waitForTimeout(2000);

    const pane = await page.locator('.react-flow__pane').boundingBox();
    const pan = await gesture(page, cdp, 'middle', { x: pane!.x + pane!.width / 2, y: pane!.y + 40 }, 60);
    await page.waitForTimeout(300);

    const header = await page.locator('[data-testid="node-m1"] .node-header').boundingBox();
    const drag = await gesture(page, cdp, 'left', { x: header!.x + 40, y: header!.y + header!.height / 2 }, 60);
    await page.waitForTimeout(300);

    // one level report for every route, as the engine sends it, through the shell's event entry point:
    // the handler, the store and React's update (measured to the end of the microtasks that follow),
    // then all main-thread work around it (including drawing) per report, with the moving dash of live
    // edges on and, separately, off (reduced motion)
    const levelReports = async (flipping: boolean) => {
      const reports = 20;
      const start = await taskMs(cdp);
      const own: number[] = [];
      for (let n = 0; n < reports; n++) {
        own.push(
          await page.evaluate(
            async ([k, count, flip]) => {
              // flipping: two routes in three go dark or light at every report, so their edges change;
              // steady: every level moves but stays above 0, so no edge changes its look
              const level = (i: number) => (flip ? ((i + k) % 3 ? 200 : 0) : 100 + ((i * 7 + k * 13) % 155));
              const rows = Array.from({ length: count }, (_, i) => ({ id: i + 1, out_universe: 1, active_chans: 24, max_level: level(i) }));
              const text = JSON.stringify(rows);
              const t0 = performance.now();
              (window as any).__plivonEmit('route:levels', text);
              for (let i = 0; i < 5; i++) await Promise.resolve();
              return performance.now() - t0;
            },
            [n, ROUTES, flipping] as const,
          ),
        );
        await page.waitForTimeout(100);
      }
      own.sort((a, b) => a - b);
      return { own: own[Math.floor(reports / 2)] ?? 0, tasks: ((await taskMs(cdp)) - start) / reports };
    };
    const steady = await levelReports(false);
    const levels = await levelReports(true);
    await page.emulateMedia({ reducedMotion: 'reduce' });
    const levelsStill = await levelReports(true);

    // the cost of showing light flow while nothing else happens: `live` routes carrying level with
    // their first input live, every Chromium thread and process counted, over a few seconds
    const idleWhileLive = async (live: number, motion: 'reduce' | 'no-preference', on = page) => {
      await on.emulateMedia({ reducedMotion: motion });
      await on.evaluate((n) => {
        const w = window as any;
        const count = w.__plivonStore.getState().graph.routes.length;
        for (let i = 1; i <= count; i++) w.__plivonEmit('route:active-source', JSON.stringify({ route: i, active: i <= n ? 0 : null, reason: i <= n ? 'priority' : 'none' }));
        const rows = Array.from({ length: count }, (_, i) => ({ id: i + 1, out_universe: 1, active_chans: 24, max_level: i < n ? 200 : 0 }));
        w.__plivonEmit('route:levels', JSON.stringify(rows));
      }, live);
      await on.waitForTimeout(1500);
      const seconds = 6;
      const cpu0 = browserCpu();
      await on.waitForTimeout(seconds * 1000);
      return ((browserCpu() - cpu0) / seconds) * 100;
    };
    const idle = {
      live16: await idleWhileLive(16, 'no-preference'),
      live256: await idleWhileLive(256, 'no-preference'),
      still256: await idleWhileLive(256, 'reduce'),
    };
    await page.emulateMedia({ reducedMotion: 'no-preference' });
    await idleWhileLive(256, 'no-preference');
    const livePan = await gesture(page, cdp, 'middle', { x: pane!.x + pane!.width / 2, y: pane!.y + 40 }, 60);
    const dashesDrawn = () => page.locator('.flow-dashes path, .flow-edges .edge-flow').count();
    const dashesAtFit = await dashesDrawn();
    // the first fit of this show is the smallest zoom; zoomed in to about 1:1 the dashes are drawn
    for (let i = 0; i < 9; i++) await page.locator('.react-flow__controls-zoomin').click();
    await page.waitForTimeout(800);
    const zoomed = {
      live256: await idleWhileLive(256, 'no-preference'),
      dashes: await dashesDrawn(),
      zoom: await page.evaluate(() => /scale\(([\d.]+)\)/.exec((document.querySelector('.react-flow__viewport') as HTMLElement).style.transform)?.[1] ?? '?'),
    };

    // a show of 16 routes (4 desks × 4 universes into 2 outputs) fits at a zoom where every dash shows
    await page.close();
    const small = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    await small.addInitScript(installShell, JSON.stringify(gridShow(4, 4, 16, 2)));
    await small.goto(server.url);
    await small.waitForFunction(() => (window as any).__plivonStore?.getState().graph?.routes.length === 16);
    await small.evaluate(() => (window as any).__plivonStore.setState({ screen: 'editor' }));
    await small.waitForSelector('[data-testid="node-m16"]');
    const smallShow = { live16: await idleWhileLive(16, 'no-preference', small), still16: await idleWhileLive(16, 'reduce', small) };

    const f = (v: number) => v.toFixed(1);
    console.log(
      [
        `editor benchmark (${SOURCES} sources × ${TAPS} taps, ${ROUTES} routes, ${OUTPUTS} outputs; Chromium ${browser.version()})`,
        `first render of the editor: ${f(firstRender)} ms until every node is drawn (main-thread tasks ${f(firstRenderTasks)} ms; main-thread CPU until drawn ${f(firstRenderCpu)} ms)`,
        `pan (middle button, 60 moves): ${f(pan.perStepMs)} ms main-thread work per move (CPU ${f(pan.cpuPerStepMs)} ms); frame interval p50 ${f(pan.frameP50)} ms, p95 ${f(pan.frameP95)} ms`,
        `node drag (route header, 60 moves): ${f(drag.perStepMs)} ms main-thread work per move (CPU ${f(drag.cpuPerStepMs)} ms); frame interval p50 ${f(drag.frameP50)} ms, p95 ${f(drag.frameP95)} ms`,
        `one level report (256 routes), levels moving but no edge changing: handler, store and React update ${f(steady.own)} ms median; all main-thread work ${f(steady.tasks)} ms per report (100 ms apart)`,
        `one level report (256 routes), two routes in three going dark or light: handler, store and React update ${f(levels.own)} ms median; all main-thread work per report ${f(levels.tasks)} ms with moving dashes, ${f(levelsStill.tasks)} ms under reduced motion (own work ${f(levelsStill.own)} ms)`,
        `light flowing, nothing else happening (CPU of every Chromium thread and process): 16 live routes ${f(idle.live16)} %, 256 live routes ${f(idle.live256)} %, 256 live routes under reduced motion ${f(idle.still256)} % of a core`,
        `a show of 16 routes, all live: ${f(smallShow.live16)} %, under reduced motion ${f(smallShow.still16)} % of a core`,
        `the same zoomed in to ${zoomed.zoom} (${zoomed.dashes} moving dashes drawn; ${dashesAtFit} at the first fit): 256 live routes ${f(zoomed.live256)} % of a core`,
        `pan (middle button, 60 moves) with 256 live routes: ${f(livePan.perStepMs)} ms main-thread work per move (CPU ${f(livePan.cpuPerStepMs)} ms); frame interval p50 ${f(livePan.frameP50)} ms, p95 ${f(livePan.frameP95)} ms`,
      ].join('\n'),
    );
  } finally {
    await browser.close();
    await server.close();
  }
});
