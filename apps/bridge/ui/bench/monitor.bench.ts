// The debugger window fed like the engine feeds it: 44 DMX monitor events a second, each 32 universes
// of 512 channels (16 KiB, as base64 inside compact JSON), and the universe list about every 100 ms. Every channel changes in every block, the
// worst case for the detail grid. Reported per mode, per event: the CPU time of the renderer's main
// thread, Chromium's own main-thread task time (script, style, layout, paint and commit, elapsed) and
// its script, style and layout parts; and the display frames that missed the refresh. A first run
// whose events nobody listens to gives what the driver and an idle page cost by themselves.

import { it } from 'vitest';
import { openDesktopPage } from '../e2e/fakeDesktop';
import { servedView } from '../e2e/harness';
import { rendererMainCpu } from './rendererCpu';

const SECONDS = Number(process.env.BENCH_SECONDS ?? 10);
const RATE_HZ = 44;

const view = servedView();

/** Distinct blocks, prepared as the JSON text the shell would deliver. */
function payloads(count: number): string[] {
  return Array.from({ length: count }, (_, k) => {
    const bytes = Buffer.alloc(32 * 512);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7 + k * 13) & 0xff;
    return JSON.stringify({ present: Array(32).fill(true), data: bytes.toString('base64') });
  });
}

async function run(mode: 'Detail' | 'Overview', colouring: 'Mono' | 'Value', event = 'bridge:dmx') {
  const { page } = await openDesktopPage(view.browser, view.server.url + '#debugger', {});
  await page.waitForSelector('.dbg-grid');
  await page.getByRole('button', { name: mode }).click();
  await page.getByRole('button', { name: colouring }).click();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const texts = payloads(64);
  await page.evaluate((t) => ((window as unknown as { __bench: string[] }).__bench = t), texts);
  // the universe list comes along every 100 ms, as the engine sends it
  const list = JSON.stringify(
    Array.from({ length: 32 }, (_, u) => ({ universe: u, present: true, active: 512, level: 255, artnet_target: (u + 3) % 32, sacn_target: u })),
  );

  const metrics = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
  };
  const stream = (seconds: number) =>
    page.evaluate(
    ({ seconds, rate, event, list }) =>
      new Promise<{ events: number; frames: number[] }>((done) => {
        const w = window as unknown as { __bench: string[]; __plivonEmit: (n: string, p: string) => void };
        const frames: number[] = [];
        let last = performance.now();
        let running = true;
        const tick = (now: number) => {
          frames.push(now - last);
          last = now;
          if (running) requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
        let sent = 0;
        const total = seconds * rate;
        const start = performance.now();
        // paced against the start instant, as the engine paces its ticks
        const send = () => {
          w.__plivonEmit(event, w.__bench[sent % w.__bench.length]!);
          if (sent % 4 === 0) w.__plivonEmit(event === 'bridge:dmx' ? 'bridge:universes' : event, list);
          sent += 1;
          if (sent >= total) {
            running = false;
            setTimeout(() => done({ events: sent, frames }), 50);
            return;
          }
          setTimeout(send, Math.max(0, start + (sent * 1000) / rate - performance.now()));
        };
        send();
      }),
    { seconds, rate: RATE_HZ, event, list },
  );

  // a first second of events, not measured: the page settles and its code gets compiled
  await stream(1);
  const trace = process.env.BENCH_TRACE ? `${process.env.BENCH_TRACE}-${mode}-${colouring}.json` : null;
  if (trace) await view.browser.startTracing(page, { path: trace, categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline'] });
  const cpuBefore = rendererMainCpu();
  const start = await metrics();
  const before = start.TaskDuration!;
  const result = await stream(SECONDS);
  const end = await metrics();
  if (trace) await view.browser.stopTracing();
  const cpu = rendererMainCpu() - cpuBefore;
  const busy = end.TaskDuration! - before;
  const part = (name: string) => (((end[name]! - start[name]!) / result.events) * 1000).toFixed(3);
  const sorted = [...result.frames].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)]!;
  const missed = result.frames.filter((f) => f > median * 1.5).length;
  const perEvent = (seconds: number) => ((seconds / result.events) * 1000).toFixed(2);
  console.log(
    `${event === 'bridge:dmx' ? `${mode}/${colouring}` : 'driver alone (events nobody listens to)'}: ${result.events} events in ${SECONDS} s; ` +
      `per event: main-thread CPU ${perEvent(cpu)} ms, main-thread task time ${perEvent(busy)} ms; ` +
      `display frames ${result.frames.length} (median interval ${median.toFixed(1)} ms), missed ${missed}, ` +
      `longest ${sorted[sorted.length - 1]!.toFixed(1)} ms; per event: script ${part('ScriptDuration')} ms, ` +
      `style ${part('RecalcStyleDuration')} ms, layout ${part('LayoutDuration')} ms`,
  );
  await page.context().close();
}

/** BENCH_ONLY=Overview (or Detail) measures one mode alone. */
const ONLY = process.env.BENCH_ONLY;

it('debugger fed 44 DMX events per second', async () => {
  if (!ONLY) await run('Detail', 'Mono', 'bench:unheard');
  if (!ONLY || ONLY === 'Detail') {
    await run('Detail', 'Mono');
    await run('Detail', 'Value');
  }
  if (!ONLY || ONLY === 'Overview') await run('Overview', 'Value');
});
