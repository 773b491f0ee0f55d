import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, servedView } from './harness';
import { emit, openDesktopPage, SHELL_GRAPH, shellCalls } from './fakeDesktop';

const view = servedView();

const only = (...us: number[]) => Array.from({ length: 32 }, (_, u) => us.includes(u));

/** The 32 universes as the engine sends them, with the given channel values set. */
function dmx(present: boolean[], values: Record<string, number> = {}) {
  const bytes = Buffer.alloc(32 * 512);
  for (const [key, v] of Object.entries(values)) {
    const [u, ch] = key.split('/').map(Number) as [number, number];
    bytes[u * 512 + ch - 1] = v;
  }
  return { present, data: bytes.toString('base64') };
}

function universes(rows: Record<number, { active: number; level: number; artnet_target: number }>) {
  return Array.from({ length: 32 }, (_, u) => ({
    universe: u,
    present: u in rows,
    active: rows[u]?.active ?? 0,
    level: rows[u]?.level ?? 0,
    artnet_target: rows[u]?.artnet_target ?? u,
    sacn_target: u,
  }));
}

function stats(running: boolean) {
  const out = { enabled: false, out_pps: 0, out_kbps: 0, iface: '', target: '' };
  return { running, signal: running, in_pps: 0, in_kbps: 0, input_iface: '', artnet: out, sacn: out, error: null };
}

/** A channel's cell as drawn: its background (a corner pixel) and the brightest and darkest grey in it. */
function cell(page: Page, ch: number) {
  return page.evaluate((c) => {
    const canvas = document.querySelector<HTMLCanvasElement>('.dbg-grid canvas')!;
    const scale = canvas.width / canvas.clientWidth;
    const cellW = (canvas.clientWidth + 1) / 32 - 1;
    const x = Math.round(((c - 1) % 32) * (cellW + 1) * scale);
    const y = Math.round(Math.floor((c - 1) / 32) * 21 * scale);
    const d = canvas.getContext('2d')!.getImageData(x, y, Math.floor(cellW * scale), Math.floor(20 * scale)).data;
    const levels: number[] = [];
    for (let i = 0; i < d.length; i += 4) levels.push(d[i + 1]!);
    return { background: `rgb(${d[0]}, ${d[1]}, ${d[2]})`, lightest: Math.max(...levels), darkest: Math.min(...levels) };
  }, ch);
}
/** The point in the middle of a channel's cell, in page coordinates. */
async function cellCentre(page: Page, ch: number) {
  const box = (await page.locator('.dbg-grid canvas').boundingBox())!;
  const cellW = (box.width + 1) / 32 - 1;
  return { x: box.x + ((ch - 1) % 32) * (cellW + 1) + cellW / 2, y: box.y + Math.floor((ch - 1) / 32) * 21 + 10 };
}
/** Waits until the next display refresh has drawn. */
const drawn = (page: Page) => page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));

describe('status bar', () => {
  it('shows the idle engine and no rates before any statistics', async () => {
    const { page, errors } = await openPage(view.browser, view.server.url);
    await page.getByRole('button', { name: 'New Project' }).click();
    const bar = page.locator('.status-bar');
    await expect.poll(() => bar.innerText()).toContain('○ IDLE');
    const text = await bar.innerText();
    expect(text).toContain('no signal');
    expect(text).toContain('0/32 present');
    expect(text).not.toMatch(/pps/);
    expect(errors).toEqual([]);
  });
});

describe('debugger window', () => {
  it('is opened from the status bar of the desktop application', async () => {
    const { page, errors } = await openDesktopPage(view.browser, view.server.url, {
      answers: { get_routing_graph: SHELL_GRAPH, new_project: SHELL_GRAPH },
    });
    await page.getByRole('button', { name: 'New Project' }).click();
    await page.getByRole('button', { name: 'DMX Debugger' }).click();
    await expect.poll(async () => (await shellCalls(page)).map((c) => c.command)).toContain('open_debugger');
    await page.screenshot({ path: '/tmp/mon-statusbar-desktop.png' });
    expect(errors).toEqual([]);
  });

  it('follows live DMX: selects the only present universe, shows its target and paints changes', async () => {
    const { page, errors } = await openDesktopPage(view.browser, view.server.url + '#debugger', {});
    await page.waitForSelector('.dbg-grid');
    await expect.poll(async () => (await shellCalls(page)).map((c) => c.command)).toContain('set_dmx_subscribe');
    expect((await shellCalls(page)).find((c) => c.command === 'set_dmx_subscribe')?.args).toEqual({ on: true });

    await emit(page, 'bridge:universes', universes({ 5: { active: 2, level: 200, artnet_target: 7 } }));
    await emit(page, 'bridge:dmx', dmx(only(5), { '5/1': 200, '5/512': 9 }));
    await drawn(page);

    const row = page.locator('.dbg-row[data-universe="5"]');
    await expect.poll(() => row.getAttribute('class')).toContain('selected');
    expect(await row.innerText()).toMatch(/05\s*→ U07\s*2\s*◆/);
    expect(await page.locator('.dbg-row[data-universe="4"]').innerText()).toContain('—');
    expect(await page.locator('.dbg-selected').innerText()).toBe('U05');
    expect(await page.locator('.dbg-status').innerText()).toContain('U05 → U07 · 2 active · peak 200');
    expect(await page.locator('.dbg-status').innerText()).toContain('1/32 present');
    // a light cell carries black text, a dark one white text
    const [light, dark] = [await cell(page, 1), await cell(page, 512)];
    expect([light.background, light.darkest < 40]).toEqual(['rgb(200, 200, 200)', true]);
    expect([dark.background, dark.lightest > 220]).toEqual(['rgb(9, 9, 9)', true]);
    const centre = await cellCentre(page, 1);
    await page.mouse.move(centre.x, centre.y);
    expect(await page.locator('.dbg-tag').innerText()).toBe('Ch 1: 200');
    await page.screenshot({ path: '/tmp/mon-debugger-detail.png' });

    // 200 → 0: the cell goes dark and shows its channel number again
    await emit(page, 'bridge:dmx', dmx(only(5), { '5/512': 9 }));
    await drawn(page);
    expect(await cell(page, 1)).toEqual({ background: 'rgb(22, 22, 22)', darkest: 22, lightest: expect.any(Number) });
    expect((await cell(page, 1)).lightest).toBeGreaterThan(40); // the dim channel number
    expect(await page.locator('.dbg-tag').innerText()).toBe('Ch 1: 0');

    // Mono → Value repaints every cell although no value changed
    await emit(page, 'bridge:dmx', dmx(only(5), { '5/1': 200, '5/512': 9 }));
    await drawn(page);
    await page.getByRole('button', { name: 'Value' }).click();
    await drawn(page);
    expect((await cell(page, 1)).background).toBe('rgb(255, 136, 7)');
    expect((await cell(page, 512)).background).toBe('rgb(0, 14, 36)');
    await page.screenshot({ path: '/tmp/mon-debugger-value.png' });

    // blocks keep arriving while the count is read, so a slow machine still sees a rate
    await expect
      .poll(async () => {
        await emit(page, 'bridge:dmx', dmx(only(5), { '5/1': 200, '5/512': 9 }));
        return page.locator('.dbg-fps').innerText();
      }, { timeout: 5000 })
      .not.toBe('0 fps');
    // blocks keep coming while the engine is stopped: that is not live DMX
    expect(await page.locator('.badge').getAttribute('class')).not.toContain('live');
    await emit(page, 'bridge:stats', stats(true));
    await expect.poll(() => page.locator('.badge').getAttribute('class')).toContain('live');
    await emit(page, 'bridge:dmx', dmx(only(), {}));
    await expect.poll(() => page.locator('.badge').getAttribute('class')).not.toContain('live');
    await emit(page, 'bridge:dmx', dmx(only(5), {}));
    await expect.poll(() => page.locator('.badge').getAttribute('class')).toContain('live');
    await emit(page, 'bridge:stats', stats(false));
    await expect.poll(() => page.locator('.badge').getAttribute('class')).not.toContain('live');
    expect(errors).toEqual([]);
  });

  it('changes the status line in a display refresh of its own, never with the grid', async () => {
    // Painted in software, one refresh repaints the box around all it changed: the grid and the
    // window's foot together would be most of the window.
    const { page, errors } = await openDesktopPage(view.browser, view.server.url + '#debugger', {});
    await page.waitForSelector('.dbg-grid');
    await page.evaluate(() => {
      const w = window as unknown as { __paints: { grid: number[]; text: number[] } };
      const paints = (w.__paints = { grid: [] as number[], text: [] as number[] });
      // what changes inside a refresh's callbacks is painted by it, what changes between them by the next
      let refresh = 0;
      let inRefresh = false;
      const after = new MessageChannel();
      after.port1.onmessage = () => (inRefresh = false);
      const tick = () => {
        refresh += 1;
        inRefresh = true;
        after.port2.postMessage(null);
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      const paintOf = () => (inRefresh ? refresh : refresh + 1);
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (this: CanvasRenderingContext2D, ...args: unknown[]) {
        paints.grid.push(paintOf());
        return (put as (...a: unknown[]) => void).apply(this, args);
      };
      new MutationObserver(() => paints.text.push(paintOf())).observe(document.querySelector('.dbg-status')!, {
        subtree: true,
        characterData: true,
        childList: true,
        attributes: true,
      });
    });
    // universe 6 comes and goes: the count of present universes in the status line changes too
    for (let level = 1; level <= 30; level++) {
      await emit(page, 'bridge:universes', universes({ 5: { active: 1, level, artnet_target: 5 } }));
      await emit(page, 'bridge:dmx', dmx(level % 2 ? only(5) : only(5, 6), { '5/1': level }));
    }
    await drawn(page);
    await expect.poll(() => page.locator('.dbg-status').innerText()).toContain('U05 → U05 · 1 active · peak 30');
    expect(await page.locator('.dbg-status').innerText()).toContain('2/32 present');
    expect((await cell(page, 1)).background).toBe('rgb(30, 30, 30)');
    const paints = await page.evaluate(() => (window as unknown as { __paints: { grid: number[]; text: number[] } }).__paints);
    expect(paints.grid.length).toBeGreaterThan(0);
    expect(paints.text.length).toBeGreaterThan(0);
    expect(paints.grid.filter((p) => paints.text.includes(p))).toEqual([]);
    expect(errors).toEqual([]);
  });

  it('repaints only the box around the cells that changed', async () => {
    const { page, errors } = await openDesktopPage(view.browser, view.server.url + '#debugger', {});
    await page.waitForSelector('.dbg-grid');
    const all = (level: number, changed: Record<string, number> = {}) => {
      const values: Record<string, number> = {};
      for (let ch = 1; ch <= 512; ch++) values[`5/${ch}`] = level;
      return dmx(only(5), { ...values, ...changed });
    };
    await emit(page, 'bridge:dmx', all(100));
    await expect.poll(async () => (await cell(page, 512)).background).toBe('rgb(100, 100, 100)');
    await page.evaluate(() => {
      const w = window as unknown as { __boxes: number[][] };
      w.__boxes = [];
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (this: CanvasRenderingContext2D, ...args: unknown[]) {
        w.__boxes.push((args as number[]).slice(3, 7));
        return (put as (...a: unknown[]) => void).apply(this, args);
      };
    });
    // two faders of the second row
    await emit(page, 'bridge:dmx', all(100, { '5/35': 200, '5/36': 201 }));
    await expect.poll(async () => (await cell(page, 36)).background).toBe('rgb(201, 201, 201)');
    const { boxes, width } = await page.evaluate(() => ({
      boxes: (window as unknown as { __boxes: number[][] }).__boxes,
      width: document.querySelector<HTMLCanvasElement>('.dbg-grid canvas')!.width,
    }));
    // (a loaded machine may also repaint all of it, when the grid's width settles late)
    const cellW = (width + 1) / 32;
    expect(boxes.map(([x, y, w, h]) => [Math.round(x! / cellW), y, Math.round(w! / cellW), h])).toContainEqual([2, 21, 2, 20]);
    expect([(await cell(page, 35)).background, (await cell(page, 36)).background]).toEqual(['rgb(200, 200, 200)', 'rgb(201, 201, 201)']);
    expect([(await cell(page, 34)).background, (await cell(page, 37)).background, (await cell(page, 3)).background]).toEqual([
      'rgb(100, 100, 100)',
      'rgb(100, 100, 100)',
      'rgb(100, 100, 100)',
    ]);
    expect(errors).toEqual([]);
  });

  it('a faded tile opens nothing; a selected universe that goes absent gives way to a present one', async () => {
    const { page } = await openDesktopPage(view.browser, view.server.url + '#debugger', {});
    await page.waitForSelector('.dbg-grid');
    await emit(page, 'bridge:dmx', dmx(only(3, 9), { '3/1': 255 }));
    await page.locator('.dbg-row[data-universe="9"]').click();
    expect(await page.locator('.dbg-selected').innerText()).toBe('U09');
    await page.getByRole('button', { name: 'Overview' }).click();
    await page.locator('.dbg-tile[data-universe="4"]').click({ force: true });
    // still the overview, nothing selected from an absent universe
    expect(await page.locator('.dbg-tiles').count()).toBe(1);
    await page.getByRole('button', { name: 'Detail' }).click();
    expect(await page.locator('.dbg-selected').innerText()).toBe('U09');
    await emit(page, 'bridge:dmx', dmx(only(3), { '3/1': 255 }));
    await expect.poll(() => page.locator('.dbg-selected').innerText()).toBe('U03');
  });

  it('the universe list fits the window at its opening size', async () => {
    const { page } = await openDesktopPage(view.browser, view.server.url + '#debugger', {}, { width: 1120, height: 720 });
    await page.waitForSelector('.dbg-grid');
    const list = (await page.locator('.dbg-list').boundingBox())!;
    const last = (await page.locator('.dbg-row[data-universe="31"]').boundingBox())!;
    expect(last.y + last.height).toBeLessThanOrEqual(list.y + list.height + 0.5);
    expect(await page.locator('.dbg-list').evaluate((el) => el.scrollHeight <= el.clientHeight)).toBe(true);
  });

  it('overview shows a picture per universe; a tile opens its detail', async () => {
    const { page, errors } = await openDesktopPage(view.browser, view.server.url + '#debugger', {});
    await page.waitForSelector('.dbg-grid');
    await emit(page, 'bridge:universes', universes({ 3: { active: 1, level: 255, artnet_target: 3 }, 9: { active: 0, level: 0, artnet_target: 9 } }));
    await page.getByRole('button', { name: 'Overview' }).click();
    await emit(page, 'bridge:dmx', dmx(only(3, 9), { '3/1': 255, '3/33': 128 }));
    await drawn(page);
    expect(await page.locator('.dbg-tile').count()).toBe(32);
    // channel 1 at the top left, channel 33 starts the second row
    const pixels = await page.locator('.dbg-tile[data-universe="3"] canvas').evaluate((c: HTMLCanvasElement) => {
      const d = c.getContext('2d')!.getImageData(0, 0, 32, 16).data;
      return [[...d.slice(0, 4)], [...d.slice(32 * 4, 32 * 4 + 4)], [...d.slice(4, 8)]];
    });
    expect(pixels).toEqual([
      [255, 255, 255, 255],
      [128, 128, 128, 255],
      [0, 0, 0, 255],
    ]);
    expect(await page.locator('.dbg-tile[data-universe="4"]').getAttribute('class')).toContain('absent');
    await page.screenshot({ path: '/tmp/mon-debugger-overview.png' });
    await page.locator('.dbg-tile[data-universe="9"]').click();
    expect(await page.locator('.dbg-selected').innerText()).toBe('U09');
    expect(errors).toEqual([]);
  });

  it('stops the DMX monitor when the window goes', async () => {
    const { page } = await openDesktopPage(view.browser, view.server.url + '#debugger', {});
    await page.waitForSelector('.dbg-grid');
    await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide')));
    const subs = (await shellCalls(page)).filter((c) => c.command === 'set_dmx_subscribe').map((c) => c.args);
    expect(subs.at(-1)).toEqual({ on: false });
  });
});
