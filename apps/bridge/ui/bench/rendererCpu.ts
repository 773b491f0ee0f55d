// CPU time of the Chromium a benchmark started (its renderer main threads, or every thread), read from /proc.

import { readdirSync, readFileSync } from 'node:fs';
import type { Page } from 'playwright-core';

const TICKS_PER_SECOND = 100;

/** Fields of /proc/<pid>/stat after the command name. */
function statFields(path: string): string[] {
  const text = readFileSync(path, 'utf8');
  return text.slice(text.lastIndexOf(')') + 2).split(' ');
}

/** Process ids of the Chromium processes this script started. */
function ourProcesses(): number[] {
  const parents = new Map<number, number>();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      parents.set(Number(name), Number(statFields(`/proc/${name}/stat`)[1]));
    } catch {
      // the process ended meanwhile
    }
  }
  const ours = (pid: number): boolean => {
    for (let p = pid, hops = 0; p > 1 && hops < 16; p = parents.get(p) ?? 0, hops++) if (p === process.pid) return true;
    return false;
  };
  return [...parents.keys()].filter((pid) => pid !== process.pid && ours(pid));
}

/**
 * CPU seconds used so far by every thread of every Chromium process this script started: the
 * renderer's main, compositor and raster threads, the GPU process and the browser, as a laptop's
 * battery pays for them.
 */
export function browserCpu(): number {
  let ticks = 0;
  for (const pid of ourProcesses()) {
    try {
      const f = statFields(`/proc/${pid}/stat`);
      ticks += Number(f[11]) + Number(f[12]);
    } catch {
      // the process ended meanwhile
    }
  }
  return ticks / TICKS_PER_SECOND;
}

/**
 * CPU seconds used so far by the main thread of renderer `pid` (see `pageRenderer`), or of every
 * renderer of the Chromium this script started. Unlike elapsed time, CPU time does not grow while
 * other builds hold the machine's cores.
 */
export function rendererMainCpu(pid?: number): number {
  const byPid = rendererMainCpuByPid();
  if (pid !== undefined) return byPid.get(pid) ?? 0;
  let seconds = 0;
  for (const v of byPid.values()) seconds += v;
  return seconds;
}

/** CPU seconds of each renderer main thread of the Chromium this script started, by process id. */
function rendererMainCpuByPid(): Map<number, number> {
  const out = new Map<number, number>();
  for (const pid of ourProcesses()) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      // a renderer's main thread is the thread whose id is the process id
      const f = statFields(`/proc/${pid}/task/${pid}/stat`);
      out.set(pid, (Number(f[11]) + Number(f[12])) / TICKS_PER_SECOND);
    } catch {
      // the process ended meanwhile
    }
  }
  return out;
}

/**
 * The renderer process that runs `page`. Chromium starts further renderers beside it (a spare one
 * for the next page, among others) whose start-up work would otherwise count as the page's; they
 * are left a second to settle, and the page's renderer is the one whose main thread works most while
 * the page works on its main thread, three times over, so that a renderer still starting on a
 * loaded machine cannot pass for it.
 */
export async function pageRenderer(page: Page): Promise<number> {
  await page.waitForTimeout(1000);
  const before = rendererMainCpuByPid();
  for (let spin = 0; spin < 3; spin++) {
    // a fixed amount of work rather than of time, which a loaded machine would fill with less
    await page.evaluate(() => {
      let x = 0;
      for (let i = 0; i < 1e8; i++) x = (x + i) | 0;
      return x;
    });
    await page.waitForTimeout(100);
  }
  let best = -1;
  let found = 0;
  for (const [pid, v] of rendererMainCpuByPid()) {
    const grown = v - (before.get(pid) ?? 0);
    if (grown > best) {
      best = grown;
      found = pid;
    }
  }
  return found;
}

