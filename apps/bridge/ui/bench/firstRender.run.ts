// The editor's first render on the large show, several times over in fresh pages, since one figure on
// a shared machine says little: from switching to the editor until every node shows what a node shows
// (its header label, not a stand-in) and every edge is drawn.
//
//   npm run bench:first-render            (FIRST_RENDER_RUNS=n for another number of runs)
//
// With FIRST_RENDER_PROFILE=file the first run also writes a CPU profile (.cpuprofile, for Chrome's
// performance panel) of the main thread.

import { writeFileSync } from 'node:fs';
import { it } from 'vitest';
import { launchChromium, serveDist } from '../e2e/harness';
import { gridShow } from '../e2e/showRecords';
import { installShell, OUTPUTS, ROUTES, SOURCES, TAPS, taskMs } from './bigShow';
import { pageRenderer, rendererMainCpu } from './rendererCpu';
import { DETAIL_ZOOM } from '../src/canvas/inView';
import { firstRenderDone } from './firstRenderDone';

it('first render of the editor on 64 sources × 32 taps, 256 routes, 16 outputs', async () => {
  const runs = Number(process.env.FIRST_RENDER_RUNS ?? 5);
  const profile = process.env.FIRST_RENDER_PROFILE;
  const server = await serveDist();
  const browser = await launchChromium();
  const show = JSON.stringify(gridShow(SOURCES, TAPS, ROUTES, OUTPUTS));
  const rows: { wall: number; cpu: number; tasks: number }[] = [];
  try {
    for (let run = 0; run < runs; run++) {
      const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
      await page.addInitScript(installShell, show);
      await page.goto(server.url);
      await page.waitForFunction((n) => (window as any).__plivonStore?.getState().graph?.routes.length === n, ROUTES);
      const renderer = await pageRenderer(page);
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Performance.enable');
      if (profile && run === 0) {
        await cdp.send('Profiler.enable');
        await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
        await cdp.send('Profiler.start');
      }
      const before = await taskMs(cdp);
      const cpuBefore = rendererMainCpu(renderer);
      const wall = await page.evaluate(firstRenderDone, { nodes: SOURCES + ROUTES + OUTPUTS, detailZoom: DETAIL_ZOOM });
      const cpu = (rendererMainCpu(renderer) - cpuBefore) * 1000;
      if (profile && run === 0) {
        const { profile: p } = await cdp.send('Profiler.stop');
        writeFileSync(profile, JSON.stringify(p));
      }
      await page.waitForTimeout(500);
      rows.push({ wall, cpu, tasks: (await taskMs(cdp)) - before });
      await page.close();
    }
  } finally {
    await browser.close();
    await server.close();
  }
  const f = (v: number) => v.toFixed(1);
  const walls = rows.map((r) => r.wall).sort((a, b) => a - b);
  console.log(
    [
      `first render of the editor (${SOURCES} sources × ${TAPS} taps, ${ROUTES} routes, ${OUTPUTS} outputs), ${runs} runs, load ${(await import('node:os')).loadavg().map((l) => l.toFixed(2)).join(' ')}`,
      ...rows.map((r, i) => `  run ${i + 1}: ${f(r.wall)} ms until every node shows (the page's main-thread CPU ${f(r.cpu)} ms; tasks within 500 ms after ${f(r.tasks)} ms)`),
      `  median ${f(walls[Math.floor(walls.length / 2)] ?? 0)} ms, range ${f(walls[0] ?? 0)}–${f(walls[walls.length - 1] ?? 0)} ms`,
    ].join('\n'),
  );
});
