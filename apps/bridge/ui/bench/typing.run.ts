// Typing into the inspector on a large show (the 256-route show of the editor benchmark): main-thread
// work per keystroke while typing a label, the work of the edit the typing becomes, and how many undo
// steps it takes to get the old label back.
//
//   npm run bench:editor
//
// Figures depend on the machine's load; run it on a quiet machine when comparing.

import { it } from 'vitest';
import { launchChromium, serveDist } from '../e2e/harness';
import { bigShow, installShell, taskMs } from './bigShow';
import { rendererMainCpu } from './rendererCpu';

const LABEL = 'FOH Desk A';

it('typing a label into the inspector of a 256-route show', async () => {
  const server = await serveDist();
  const browser = await launchChromium();
  try {
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    await page.addInitScript(installShell, JSON.stringify(bigShow()));
    await page.goto(server.url);
    await page.waitForFunction(() => (window as any).__plivonStore?.getState().graph?.routes.length === 256);
    await page.evaluate(() => {
      const store = (window as any).__plivonStore;
      store.setState({ screen: 'editor' });
      store.getState().select('source', 1);
    });
    const field = page.getByRole('textbox', { name: 'label', exact: true });
    await field.waitFor();
    await page.waitForTimeout(2500);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');

    await field.click();
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Backspace');
    await page.waitForTimeout(1500);

    // each key on its own, 80 ms apart like a fast typist, measured key by key
    const perKey: number[] = [];
    const cpuBefore = rendererMainCpu();
    const start = await taskMs(cdp);
    for (const ch of LABEL) {
      const t0 = await taskMs(cdp);
      await page.keyboard.type(ch);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
      perKey.push((await taskMs(cdp)) - t0);
      await page.waitForTimeout(80);
    }
    const typed = (await taskMs(cdp)) - start;
    const typedCpu = (rendererMainCpu() - cpuBefore) * 1000;
    // the pause after typing, in which a held draft becomes an edit
    await page.waitForTimeout(1500);
    const all = (await taskMs(cdp)) - start;
    const cpu = (rendererMainCpu() - cpuBefore) * 1000;
    await page.keyboard.press('Tab');
    await page.waitForTimeout(300);

    const undoSteps: number = await page.evaluate(() => {
      const store = (window as any).__plivonStore;
      let steps = 0;
      while (store.getState().graph.sources[0].label !== 'Desk 1' && steps < 100) {
        store.getState().undo();
        steps++;
      }
      return store.getState().graph.sources[0].label === 'Desk 1' ? steps : -1;
    });

    perKey.sort((a, b) => a - b);
    const f = (v: number) => v.toFixed(1);
    console.log(
      [
        `typing "${LABEL}" into a source label (256 routes; Chromium ${browser.version()})`,
        `main-thread work per keystroke: median ${f(perKey[Math.floor(perKey.length / 2)]!)} ms, max ${f(perKey[perKey.length - 1]!)} ms`,
        `whole label: main-thread work ${f(typed)} ms while typing, ${f(all)} ms with the pause after it (${f(all / LABEL.length)} ms per character)`,
        `main-thread CPU: ${f(typedCpu / LABEL.length)} ms per keystroke while typing; ${f(cpu)} ms for the whole label with the pause after it`,
        `undo steps back to the old label (from the cleared field): ${undoSteps}`,
      ].join('\n'),
    );
  } finally {
    await browser.close();
    await server.close();
  }
});
