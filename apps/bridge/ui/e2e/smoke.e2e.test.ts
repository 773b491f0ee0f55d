import { expect, it } from 'vitest';
import { openPage, servedView } from './harness';

const view = servedView();

it('loads the built view in browser mode without errors', async () => {
  const { page, errors } = await openPage(view.browser, view.server.url);
  await page.waitForSelector('#root > *', { state: 'attached' });
  expect(errors).toEqual([]);
});
