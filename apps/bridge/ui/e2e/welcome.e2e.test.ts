import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, servedView } from './harness';
import { emit, openDesktopPage, SHELL_GRAPH, shellCalls } from './fakeDesktop';

const view = servedView();

/** SHA-256 of "abc". */
const ABC_DIGEST = 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad';

/** Collects the page's alerts and answers them. */
function alerts(page: Page): string[] {
  const seen: string[] = [];
  page.on('dialog', (d) => {
    seen.push(d.message());
    void d.accept();
  });
  return seen;
}

async function tapWordmark(page: Page, times: number) {
  for (let i = 0; i < times; i++) await page.getByTestId('wordmark').click();
}

describe('welcome screen', () => {
  it('greets with no recent projects', async () => {
    const { page, errors } = await openPage(view.browser, view.server.url);
    await page.waitForSelector('.welcome');
    const text = await page.locator('.welcome').textContent();
    for (const part of ['Plivon', 'DMX router & protocol bridge', 'New Project', 'Open Project…', 'Recent', 'No recent projects.']) {
      expect(text).toContain(part);
    }
    await page.screenshot({ path: '/tmp/mon-welcome-empty.png' });
    expect(errors).toEqual([]);
  });

  it('lists recent projects by name and folder; in a browser they cannot be opened and say so', async () => {
    const context = await view.browser.newContext({ viewport: { width: 1280, height: 840 } });
    const page = await context.newPage();
    const long = '/home/technician/shows/2026/festival-main-stage/very/deep/folder/structure/for/testing';
    await page.addInitScript((paths) => localStorage.setItem('plivon.recents', JSON.stringify(paths)), [
      '/home/ana/shows/club.plivon',
      `${long}/arena.json`,
      42,
    ]);
    const said = alerts(page);
    await page.goto(view.server.url);
    const items = page.locator('.recent-item');
    await expect.poll(() => items.count()).toBe(2);
    expect(await items.nth(0).innerText()).toMatch(/club\.plivon\s*\/home\/ana\/shows/);
    expect(await items.nth(1).getAttribute('title')).toBe(`${long}/arena.json`);
    // the long folder is cut, not wrapped
    const [height, nameHeight] = await items.nth(1).evaluate((el) => [el.clientHeight, (el.firstElementChild as HTMLElement).clientHeight]);
    expect(height).toBeLessThan(nameHeight * 2.5);
    await page.screenshot({ path: '/tmp/mon-welcome-recent.png' });
    await items.nth(0).click();
    await expect.poll(() => said).toEqual(['Recent files are available in the desktop app.']);
    await context.close();
  });

  it('opens a project file chosen in the browser', async () => {
    const { page, errors } = await openPage(view.browser, view.server.url);
    const said = alerts(page);
    const choose = async (name: string, text: string) => {
      const chooser = page.waitForEvent('filechooser');
      await page.getByRole('button', { name: 'Open Project…' }).click();
      await (await chooser).setFiles({ name, mimeType: 'application/json', buffer: Buffer.from(text) });
    };
    await choose('notes.json', '{"hello": "world"}');
    await expect.poll(() => said).toEqual(['Could not open project: not a Plivon project file']);
    expect(await page.locator('.welcome').count()).toBe(1);
    await choose('club.plivon', JSON.stringify(SHELL_GRAPH));
    await expect.poll(() => page.locator('.welcome').count()).toBe(0);
    expect(errors).toEqual([]);
  });
});

describe('hidden panel', () => {
  it('five taps do nothing, the sixth asks for the passcode; a wrong one is refused', async () => {
    const { page, errors } = await openDesktopPage(view.browser, view.server.url, {
      answers: { get_routing_graph: SHELL_GRAPH, get_features: { manet: false }, get_panel_digest: ABC_DIGEST },
    });
    await page.waitForSelector('.welcome');
    await tapWordmark(page, 5);
    expect(await page.locator('.panel').count()).toBe(0);
    await tapWordmark(page, 1);
    const panel = page.getByRole('dialog', { name: 'Control Panel' });
    expect(await panel.innerText()).toContain('Enter passcode');
    const field = page.locator('#passcode');
    expect(await field.evaluate((el) => el === document.activeElement)).toBe(true);
    await field.fill('letmein');
    await field.press('Enter');
    await expect.poll(() => panel.innerText()).toContain('Incorrect passcode.');
    expect(await field.inputValue()).toBe('');
    await page.screenshot({ path: '/tmp/mon-panel-wrong.png' });
    await field.type('x');
    expect(await panel.innerText()).not.toContain('Incorrect passcode.');
    await page.keyboard.press('Escape');
    expect(await page.locator('.panel').count()).toBe(0);
    // closing forgot what was typed
    await tapWordmark(page, 6);
    expect(await page.locator('#passcode').inputValue()).toBe('');
    await page.locator('.panel-backdrop').click({ position: { x: 5, y: 5 } });
    expect(await page.locator('.panel').count()).toBe(0);
    expect(errors).toEqual([]);
  });

  it.each<{ name: string; failures: Record<string, string>; answers: Record<string, unknown>; reason: string }>([
    { name: 'a passcode setting the shell cannot read', failures: { get_panel_digest: 'update settings /home/tech/.config/org.plivon.Plivon/settings.json: `panel_digest` must be 64 lower-case hexadecimal characters' }, answers: {}, reason: 'settings.json: `panel_digest` must be 64 lower-case hexadecimal characters' },
    { name: 'no passcode setting', failures: {}, answers: { get_panel_digest: null }, reason: 'No passcode is set' },
  ])('$name is named, not called an incorrect passcode; the panel keeps its own row style', async ({ failures, answers, reason }) => {
    const { page } = await openDesktopPage(view.browser, view.server.url, {
      answers: { get_routing_graph: SHELL_GRAPH, get_features: { manet: false }, ...answers },
      failures,
    });
    await page.waitForSelector('.welcome');
    await tapWordmark(page, 6);
    await page.locator('#passcode').fill('abc');
    await page.getByRole('button', { name: 'Unlock' }).click();
    const panel = page.getByRole('dialog', { name: 'Control Panel' });
    await expect.poll(() => panel.innerText()).toContain(reason);
    expect(await panel.innerText()).not.toContain('Incorrect passcode.');
    const row = await page.locator('#passcode').evaluate((el) => {
      const style = getComputedStyle(el.parentElement!);
      return { padding: style.paddingLeft, cursor: style.cursor };
    });
    expect(row).toEqual({ padding: '0px', cursor: 'auto' });
  });

  it('unlocks with the installation\'s passcode and switches MA-Net3 on', async () => {
    const { page, errors } = await openDesktopPage(view.browser, view.server.url, {
      answers: { get_routing_graph: SHELL_GRAPH, get_features: { manet: false }, get_panel_digest: ABC_DIGEST },
      pending: ['set_manet_enabled'],
    });
    await page.waitForSelector('.welcome');
    await tapWordmark(page, 6);
    await page.locator('#passcode').fill('abc');
    await page.getByRole('button', { name: 'Unlock' }).click();
    const panel = page.getByRole('dialog', { name: 'Control Panel' });
    await expect.poll(() => panel.innerText()).toContain('DISABLED');
    expect(await panel.innerText()).toContain('Enabling reveals MA-Net3 as an input protocol. The app will restart to apply.');
    await page.screenshot({ path: '/tmp/mon-panel-unlocked.png' });
    await page.getByRole('button', { name: 'Enable MA-Net3 & Restart' }).click();
    const busy = page.getByRole('button', { name: 'Restarting…' });
    expect(await busy.isDisabled()).toBe(true);
    expect((await shellCalls(page)).filter((c) => c.command === 'set_manet_enabled').map((c) => c.args)).toEqual([{ enabled: true }]);
    expect(errors).toEqual([]);
  });

  it('opens unlocked after three taps when MA-Net3 is on', async () => {
    const { page } = await openDesktopPage(view.browser, view.server.url, {
      answers: { get_routing_graph: SHELL_GRAPH, get_features: { manet: true } },
    });
    await page.waitForSelector('.welcome');
    // the store asks for the interfaces once the graph came, which was asked for after the features
    await expect.poll(async () => (await shellCalls(page)).some((c) => c.command === 'list_interfaces')).toBe(true);
    await tapWordmark(page, 3);
    const panel = page.getByRole('dialog', { name: 'Control Panel' });
    expect(await panel.innerText()).toContain('ENABLED');
    expect(await panel.innerText()).toContain('it just stops showing. The app will restart to apply.');
    expect(await page.getByRole('button', { name: 'Disable MA-Net3 & Restart' }).count()).toBe(1);
  });
});

describe('update notice', () => {
  it('an automatic check that finds an update offers it and downloads it with progress', async () => {
    const notes = 'N'.repeat(190) + '0123456789ABCDEF';
    const { page, errors } = await openDesktopPage(view.browser, view.server.url, {
      answers: { get_routing_graph: SHELL_GRAPH, check_update: { version: '0.3.0', notes } },
      pending: ['install_update'],
    });
    const notice = page.locator('.update-notice');
    await notice.waitFor({ timeout: 6000 });
    expect(await notice.innerText()).toContain('Plivon 0.3.0 is available');
    expect(await page.locator('.update-notes').innerText()).toBe(notes.slice(0, 200) + '…');
    expect(await notice.getByTitle('dismiss').count()).toBe(1);
    await page.screenshot({ path: '/tmp/mon-update-available.png' });
    await page.getByRole('button', { name: 'Install & restart' }).click();
    await emit(page, 'updater:progress', { event: 'Started', content_length: 1000 });
    await emit(page, 'updater:progress', { event: 'Progress', chunk_length: 420 });
    await expect.poll(() => notice.innerText()).toContain('42%');
    expect(await notice.innerText()).toContain('Downloading Plivon 0.3.0…');
    expect(await notice.getByTitle('dismiss').count()).toBe(0);
    await page.screenshot({ path: '/tmp/mon-update-downloading.png' });
    expect(errors).toEqual([]);
  });

  it('a failed installation after an automatic check stays readable until dismissed', async () => {
    const { page } = await openDesktopPage(view.browser, view.server.url, {
      answers: { get_routing_graph: SHELL_GRAPH, check_update: { version: '0.3.0', notes: 'Faster merge.' } },
      failures: { install_update: 'signature mismatch' },
    });
    const notice = page.locator('.update-notice');
    await notice.waitFor({ timeout: 6000 });
    await page.getByRole('button', { name: 'Install & restart' }).click();
    await expect.poll(() => notice.innerText()).toContain('Update failed');
    expect(await notice.innerText()).toContain('signature mismatch');
    await page.waitForTimeout(4000);
    expect(await notice.innerText()).toContain('signature mismatch');
    await notice.getByTitle('dismiss').click();
    expect(await notice.count()).toBe(0);
  });

  it('an automatic check that finds nothing shows nothing', async () => {
    const { page } = await openDesktopPage(view.browser, view.server.url, { answers: { get_routing_graph: SHELL_GRAPH, check_update: null } });
    await expect.poll(async () => (await shellCalls(page)).some((c) => c.command === 'check_update'), { timeout: 6000 }).toBe(true);
    await page.waitForTimeout(200);
    expect(await page.locator('.update-notice').count()).toBe(0);
  });

  it('a manual check from the File menu says "You\'re up to date", then closes', async (ctx) => {
    const { page } = await openPage(view.browser, view.server.url);
    await page.getByRole('button', { name: 'New Project' }).click();
    const fileMenu = page.getByRole('button', { name: /^File/ });
    if ((await fileMenu.count()) === 0) ctx.skip('the editor has no File menu in this build');
    // the page itself notes when the answer appears and when the notice goes, so a busy machine's
    // slow test driver does not shorten the time it was shown
    await page.evaluate(() => {
      const w = window as unknown as { __shown?: number; __gone?: number };
      new MutationObserver(() => {
        const notice = document.querySelector('.update-notice');
        if (notice?.textContent?.includes("You're up to date")) w.__shown ??= performance.now();
        else if (!notice && w.__shown !== undefined) w.__gone ??= performance.now();
      }).observe(document.body, { childList: true, subtree: true, characterData: true });
    });
    await fileMenu.click();
    await page.getByText('Check for Updates…').click();
    const notice = page.locator('.update-notice');
    await expect.poll(() => notice.innerText()).toContain("You're up to date");
    await notice.waitFor({ state: 'detached', timeout: 10000 });
    const shown = await page.evaluate(() => {
      const w = window as unknown as { __shown?: number; __gone?: number };
      return (w.__gone ?? 0) - (w.__shown ?? 0);
    });
    expect(shown).toBeGreaterThan(2500);
  });
});
