import { describe, expect, it, vi } from 'vitest';
import type { Page } from 'playwright-core';
import { servedView } from './harness';
import { emit, openDesktopPage, shellCalls } from './fakeDesktop';

vi.setConfig({ testTimeout: 60_000 });

const view = servedView();

const SHOW = {
  version: 2,
  sources: [
    { id: 1, label: 'Desk', kind: { kind: 'sacn', port: 5568, universes: [1] }, iface: '', enabled: true, universe_map: [{ wire: 1, local: 0, enabled: true }] },
    { id: 2, label: 'Console', kind: { kind: 'art_net', port: 6454 }, iface: '', enabled: true, universe_map: [{ wire: 0, local: 0, enabled: true }] },
  ],
  outputs: [
    { id: 1, label: 'Stage', kind: 'art_net', iface: '', target: 'broadcast', port: 6454, enabled: true, priority: 100, patch: null },
    { id: 2, label: 'Pixels', kind: 'sacn', iface: '', target: 'multicast', port: 5568, enabled: true, priority: 100, patch: null },
  ],
  routes: [
    {
      id: 1,
      output: 1,
      out_universe: 0,
      output_enabled: true,
      policy: 'priority',
      inputs: [{ source: 1, local_universe: 0, scale: 255, honor_priority: false, enabled: true, solo: false }],
      master: 255,
      failover: { ttl_ms: 2000, on_signal_loss: 'hold_last_look', auto_return: false, xfade_ms: 0 },
      manual_override: null,
      enabled: true,
      mirrors: [],
      modifiers: { invert: false, limit: 255, range_from: 1, range_to: 512 },
    },
  ],
  master: { level: 255, blackout: false, fade_ms: 0 },
  frame_hz: 44,
};

const DISCOVERY = {
  nodes: [
    { name: 'Truss L', long_name: 'Truss left node', address: '10.0.0.21', interface: 'eth0', outputs: [0x12], inputs: [], age_ms: 1500 },
    { name: 'Dimmers', long_name: '', address: '10.0.0.22', interface: 'eth0', outputs: [1, 2], inputs: [], age_ms: 300 },
  ],
  senders: [{ name: 'FOH console', cid: '11111111-2222-3333-4444-555555555555', address: '10.0.0.5', interface: 'eth0', universes: [1, 7], age_ms: 800 }],
};

type Graph = typeof SHOW;

async function openShow() {
  const opened = await openDesktopPage(view.browser, view.server.url, {
    answers: { get_routing_graph: SHOW, new_project: SHOW, get_discovery: DISCOVERY },
  });
  await opened.page.getByRole('button', { name: 'New Project' }).click();
  await opened.page.waitForSelector('.panel-row');
  return opened;
}

const discoveryCalls = async (page: Page) => (await shellCalls(page)).filter((c) => c.command === 'get_discovery').length;
const lastSent = async (page: Page): Promise<Graph> =>
  (await shellCalls(page)).filter((c) => c.command === 'set_routing_graph').at(-1)?.args.graph as Graph;
const select = (page: Page, kind: string, id: number) => page.evaluate(`window.__plivonStore.getState().select('${kind}', ${id})`);

describe('discovery pickers', () => {
  it('ask the shell only while open', async () => {
    const { page, errors } = await openShow();
    await select(page, 'output', 1);
    await page.getByRole('button', { name: 'Art-Net nodes' }).waitFor();
    await select(page, 'source', 1);
    await page.getByRole('button', { name: 'sACN senders' }).waitFor();
    await page.waitForTimeout(2500);
    expect(await discoveryCalls(page)).toBe(0);

    await page.getByRole('button', { name: 'sACN senders' }).click();
    await page.getByRole('option', { name: /tap U7/ }).waitFor();
    await expect.poll(() => discoveryCalls(page), { timeout: 5000 }).toBeGreaterThanOrEqual(2);
    await page.keyboard.press('Escape');
    await expect.poll(() => page.getByRole('listbox', { name: 'sACN senders' }).count()).toBe(0);
    const closedAt = await discoveryCalls(page);
    await page.waitForTimeout(2500);
    expect(await discoveryCalls(page)).toBe(closedAt);
    expect(errors).toEqual([]);
  });

  it('picking a node sends unicast to it and, as the only route, its one universe', async () => {
    const { page, errors } = await openShow();
    await select(page, 'output', 1);
    await page.getByRole('button', { name: 'Art-Net nodes' }).click();
    const node = page.getByRole('option', { name: /Truss L/ });
    await node.waitFor();
    expect(await node.innerText()).toContain('10.0.0.21 · eth0 · out U18 · 1 s ago');
    await node.click();
    await expect.poll(async () => (await lastSent(page))?.outputs[0]?.target).toEqual({ unicast: '10.0.0.21' });
    expect((await lastSent(page)).routes[0]?.out_universe).toBe(0x12);
    expect(await page.getByRole('textbox', { name: 'ip' }).inputValue()).toBe('10.0.0.21');
    expect(errors).toEqual([]);
  });

  it('picking a sender universe taps it; a tapped one cannot be picked', async () => {
    const { page, errors } = await openShow();
    await select(page, 'source', 1);
    await page.getByRole('button', { name: 'sACN senders' }).click();
    expect(await page.getByRole('option', { name: /tap U1 / }).isDisabled()).toBe(true);
    await page.getByRole('option', { name: /tap U7/ }).click();
    await expect.poll(async () => (await lastSent(page))?.sources[0]?.universe_map.map((t) => t.wire)).toEqual([1, 7]);
    expect((await lastSent(page)).sources[0]?.kind).toEqual({ kind: 'sacn', port: 5568, universes: [1, 7] });
    await expect.poll(() => page.getByRole('option', { name: /tap U7/ }).isDisabled()).toBe(true);
    expect(errors).toEqual([]);
  });
});

describe('the network list', () => {
  it('shows nodes and senders with interface, address and universes while open', async () => {
    const { page, errors } = await openShow();
    await page.getByRole('button', { name: 'Network' }).click();
    const list = page.getByRole('dialog', { name: 'Seen on the network' });
    await expect.poll(() => list.innerText()).toContain('Truss L');
    const text = await list.innerText();
    expect(text).toMatch(/Truss L\s+10\.0\.0\.21\s+eth0\s+U18 \/ none\s+1 s ago/);
    expect(text).toMatch(/FOH console\s+10\.0\.0\.5\s+eth0\s+U1, U7\s+now/);
    await page.getByRole('button', { name: 'Network' }).click();
    await expect.poll(() => list.count()).toBe(0);
    const closedAt = await discoveryCalls(page);
    await page.waitForTimeout(2500);
    expect(await discoveryCalls(page)).toBe(closedAt);
    expect(errors).toEqual([]);
  });
});

describe('discovery fields in the inspectors', () => {
  it('answering ArtPoll is on by default and turned off by its checkbox', async () => {
    const { page } = await openShow();
    await select(page, 'source', 2);
    const box = page.getByRole('checkbox', { name: 'Answer ArtPoll' });
    expect(await box.isChecked()).toBe(true);
    await box.click();
    await expect.poll(async () => (await lastSent(page))?.sources[1]?.kind).toEqual({ kind: 'art_net', port: 6454, answer_poll: false });
  });

  it('the sync universe takes exactly the typed number, refuses a used one and empties to off', async () => {
    const { page } = await openShow();
    await page.evaluate(`window.__plivonStore.getState().addRouteFull(1, 0, 2)`);
    await select(page, 'output', 2);
    const field = page.getByRole('textbox', { name: 'Sync universe' });
    expect(await field.inputValue()).toBe('');
    await field.fill('1');
    await field.press('Enter');
    expect(await page.locator('.universe-refusal').innerText()).toBe('U1 is already used');
    await field.fill('900');
    await field.press('Enter');
    await expect.poll(async () => (await lastSent(page))?.outputs[1]).toMatchObject({ sync_universe: 900 });
    await field.fill('');
    await field.press('Enter');
    await expect.poll(async () => Object.keys((await lastSent(page))?.outputs[1] ?? {})).not.toContain('sync_universe');
  });
});

describe('debugger source picker', () => {
  it('subscribes to the picked source and falls back to the first when it goes', async () => {
    const { page, errors } = await openDesktopPage(view.browser, view.server.url + '#debugger', { answers: { get_routing_graph: SHOW } });
    const picker = page.getByRole('combobox', { name: 'source' });
    await picker.waitFor();
    expect(await picker.locator('option').allInnerTexts()).toEqual(['Desk · sACN', 'Console · Art-Net']);
    await picker.selectOption('2');
    const subs = async () => (await shellCalls(page)).filter((c) => c.command === 'set_dmx_subscribe').map((c) => c.args);
    await expect.poll(async () => (await subs()).at(-1)).toEqual({ on: true, source: 2 });

    await emit(page, 'graph:changed', { ...SHOW, sources: [...SHOW.sources, { ...SHOW.sources[0], id: 3, label: 'Spare' }] });
    await expect.poll(() => picker.locator('option').count()).toBe(3);
    expect(await picker.inputValue()).toBe('2');

    await emit(page, 'graph:changed', { ...SHOW, sources: [SHOW.sources[0]] });
    await expect.poll(async () => (await subs()).at(-1)).toEqual({ on: true });
    expect(await picker.inputValue()).toBe('1');
    expect(errors).toEqual([]);
  });
});
