import { afterEach, describe, expect, it, vi } from 'vitest';
import { createBackend } from '../backend/backend';
import { graph, output, route, source } from '../testing/graphs';
import { fakeShell, settle, type Responder } from '../testing/fakeShell';
import { createAppStore, type AppStore } from './store';
import { noticeVisible } from '../welcome/UpdateNotice';

const loaded = () => graph({ sources: [source(1, 'art_net')], outputs: [output(1)], routes: [route(1, 1, 0)] });

let store: AppStore;
afterEach(() => store?.getState().dispose());

/** A desktop store on a fake shell, started and settled. */
async function desktop(responders: Record<string, Responder> = {}) {
  const shell = fakeShell(loaded(), responders);
  store = createAppStore({ backend: shell.backend, storage: null });
  await store.getState().init();
  await settle();
  return { shell };
}

/** A browser-mode store (no shell): preview on the sample graph. */
async function browser() {
  store = createAppStore({ backend: createBackend(null), storage: null });
  await store.getState().init();
}

describe('update check and installation', () => {
  const found = { version: '0.3.0', notes: 'Faster merge.' };

  it.each([
    { name: 'nothing newer', answer: () => null, update: { status: 'uptodate', progress: 0, manual: true } },
    { name: 'a newer release', answer: () => found, update: { status: 'available', progress: 0, manual: true, version: '0.3.0', notes: 'Faster merge.' } },
    { name: 'a release without notes', answer: () => ({ version: '0.3.0', notes: null }), update: { status: 'available', progress: 0, manual: true, version: '0.3.0' } },
    { name: 'an answer without a version', answer: () => ({ notes: 'x' }), update: { status: 'error', progress: 0, manual: true, error: 'the updater named no version' } },
    {
      name: 'a failed check',
      answer: () => {
        throw new Error('update endpoint unreachable');
      },
      update: { status: 'error', progress: 0, manual: true, error: 'update endpoint unreachable' },
    },
  ])('$name', async ({ answer, update }) => {
    await desktop({ check_update: answer });
    await store.getState().checkUpdates(true);
    expect(store.getState().update).toEqual(update);
  });

  it('runs by itself 3.5 s after start-up, silently', async () => {
    vi.useFakeTimers();
    try {
      const shell = fakeShell(loaded(), { check_update: () => null });
      store = createAppStore({ backend: shell.backend, storage: null });
      await store.getState().init();
      await vi.advanceTimersByTimeAsync(3499);
      expect(shell.argsOf('check_update')).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      expect(shell.argsOf('check_update')).toEqual([{}]);
      expect(store.getState().update).toEqual({ status: 'uptodate', progress: 0, manual: false });
    } finally {
      vi.useRealTimers();
    }
  });

  it('installs with progress from the updater, then waits for the restart', async () => {
    const seen: number[] = [];
    let shell: ReturnType<typeof fakeShell>;
    ({ shell } = await desktop({
      check_update: () => found,
      install_update: () => {
        for (const e of [
          { event: 'Started', content_length: 200 },
          { event: 'Progress', chunk_length: 84 },
          { event: 'Progress', chunk_length: 116 },
          { event: 'Finished' },
        ]) {
          shell.emit('updater:progress', e);
          seen.push(store.getState().update.progress);
        }
        return null;
      },
    }));
    await store.getState().checkUpdates(false);
    await store.getState().installUpdate();
    expect(seen).toEqual([0, 42, 99, 100]);
    expect(store.getState().update).toMatchObject({ status: 'ready', progress: 100, version: '0.3.0' });
    expect(shell.argsOf('restart_app')).toEqual([]);
    await store.getState().restartForUpdate();
    expect(shell.calls.slice(-2).map((c) => c.command)).toEqual(['allow_quit', 'restart_app']);
  });

  it('the automatic check leaves the answer of a manual one, or a failure, on the notice', async () => {
    const { shell } = await desktop({ check_update: () => null });
    await store.getState().checkUpdates(true);
    await store.getState().checkUpdates(false);
    expect(store.getState().update).toEqual({ status: 'uptodate', progress: 0, manual: true });
    expect(shell.argsOf('check_update')).toHaveLength(1);
  });

  it('a check started while a download runs does nothing', async () => {
    let finish: (v: null) => void = () => {};
    const { shell } = await desktop({ check_update: () => found, install_update: () => new Promise((ok) => (finish = ok)) });
    await store.getState().checkUpdates(true);
    const installing = store.getState().installUpdate();
    await settle();
    await store.getState().checkUpdates(true);
    expect(store.getState().update.status).toBe('downloading');
    expect(shell.argsOf('check_update')).toHaveLength(1);
    finish(null);
    await installing;
    expect(store.getState().update.status).toBe('ready');
  });

  it.each([
    { name: 'a failed installation', responders: { check_update: () => found, install_update: () => { throw new Error('signature mismatch'); } }, error: 'signature mismatch' },
    { name: 'no update found', responders: {}, error: null },
  ])('$name', async ({ responders, error }) => {
    await desktop(responders as Record<string, Responder>);
    await store.getState().checkUpdates(false);
    await store.getState().installUpdate();
    if (error === null) expect(store.getState().update.status).toBe('uptodate');
    else {
      // installing after an automatic check: the failure is shown all the same
      expect(store.getState().update).toMatchObject({ status: 'error', manual: true, error });
      expect(noticeVisible(store.getState().update)).toBe(true);
    }
  });

  it('a failed restart is shown', async () => {
    await desktop({ allow_quit: () => { throw new Error('x'); }, restart_app: () => { throw new Error('cannot restart'); } });
    await store.getState().restartForUpdate();
    expect(store.getState().update).toMatchObject({ status: 'error', manual: true, error: 'cannot restart' });
  });

  it('in a plain browser there is never an update', async () => {
    await browser();
    await store.getState().checkUpdates(true);
    expect(store.getState().update.status).toBe('uptodate');
  });

  it('dismissing returns to idle', async () => {
    await desktop({ check_update: () => found });
    await store.getState().checkUpdates(true);
    store.getState().dismissUpdate();
    expect(store.getState().update).toEqual({ status: 'idle', progress: 0, manual: false });
  });
});
