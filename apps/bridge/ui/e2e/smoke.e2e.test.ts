import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchChromium, openPage, serveDist } from './harness';

let server: Awaited<ReturnType<typeof serveDist>>;
let browser: Browser;

beforeAll(async () => {
  server = await serveDist();
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

it('loads the built view in browser mode without errors', async () => {
  const { page, errors } = await openPage(browser, server.url);
  await page.waitForSelector('#root > *', { state: 'attached' });
  expect(errors).toEqual([]);
});
