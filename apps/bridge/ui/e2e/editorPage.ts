// The editor opened on the preview show in the served view, and the store reached from the test.

import type { BrowserContext, Page } from 'playwright-core';
import type { ServedView } from './harness';

const opened: BrowserContext[] = [];

/**
 * Closes every page `openEditor` opened. The preview show keeps simulating levels in each page, so
 * pages left open slow the tests that follow on a busy machine.
 */
export async function closeEditors(): Promise<void> {
  await Promise.all(opened.splice(0).map((c) => c.close()));
}

/** The editor on the preview show, with the MA-Net3 feature on so the sample source is shown. */
export async function openEditor(view: ServedView, size = { width: 1400, height: 900 }): Promise<{ page: Page; errors: string[]; console: string[] }> {
  const context = await view.browser.newContext({ viewport: size });
  opened.push(context);
  await context.addInitScript(() => localStorage.setItem('plivon.manet', '1'));
  const page = await context.newPage();
  const errors: string[] = [];
  const console: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => console.push(m.text()));
  await page.goto(view.server.url);
  await page.waitForFunction(() => (window as any).__plivonStore?.getState().graph !== null);
  await page.evaluate(() => (window as any).__plivonStore.setState({ screen: 'editor' }));
  await page.waitForSelector('[data-testid="node-s1"]');
  return { page, errors, console };
}

export const graphOf = <G = any>(page: Page): Promise<G> => page.evaluate(() => (window as any).__plivonStore.getState().graph);
/** Calls a store action, written as it would be in the page ("select('route', 1)"). */
export const act = (page: Page, script: string) => page.evaluate(`window.__plivonStore.getState().${script}`);
