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
    await page.keyboard.press('Tab');
    await page.waitForTimeout(1500);

    // The keys are typed inside the page, one per display frame (so the test driver's own latency
    // on a busy machine cannot stretch the typing): each is the browser's input event on the field,
    // timed from the event to the end of its handling (React renders such updates at once). Task
    // time and CPU are taken over the whole typing, which includes style, layout and paint.
    const cpuBefore = rendererMainCpu();
    const start = await taskMs(cdp);
    const perKey: number[] = await page.evaluate(async (label) => {
      const input = document.querySelector<HTMLInputElement>('.inspector input[aria-label="label"]')!;
      input.focus();
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      const nextFrame = () => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));
      const times: number[] = [];
      for (const ch of label) {
        const t0 = performance.now();
        setValue.call(input, input.value + ch);
        input.dispatchEvent(new Event('input', { bubbles: true }));
        times.push(performance.now() - t0);
        await nextFrame();
      }
      return times;
    }, LABEL);
    const typed = (await taskMs(cdp)) - start;
    const typedCpu = (rendererMainCpu() - cpuBefore) * 1000;
    // the pause after typing, in which a held draft becomes an edit
    await page.waitForTimeout(1500);
    const all = (await taskMs(cdp)) - start;
    const cpu = (rendererMainCpu() - cpuBefore) * 1000;
    await page.keyboard.press('Tab');
    await page.waitForTimeout(300);
    const label = await page.evaluate(() => (window as any).__plivonStore.getState().graph.sources[0].label);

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
    const n = LABEL.length;
    console.log(
      [
        `typing "${LABEL}" into a source label (256 routes; Chromium ${browser.version()}); the label became "${label}"`,
        `handling of one key (input event to end of its update): median ${f(perKey[Math.floor(n / 2)]!)} ms, max ${f(perKey[n - 1]!)} ms`,
        `all main-thread work while typing: ${f(typed / n)} ms per key (task time), ${f(typedCpu / n)} ms CPU per key`,
        `the pause after typing (the edit the typing becomes): ${f(all - typed)} ms task time, ${f(cpu - typedCpu)} ms CPU`,
        `undo steps back to the old label (from the cleared field): ${undoSteps}`,
      ].join('\n'),
    );
  } finally {
    await browser.close();
    await server.close();
  }
});
