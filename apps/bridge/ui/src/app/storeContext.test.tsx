// @vitest-environment happy-dom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { createBackend } from '../backend/backend';
import { Inspector } from '../editor/Inspector';
import { createAppStore, type AppStore } from '../store/store';
import { graph, output, source } from '../testing/graphs';
import { WelcomeScreen } from '../welcome/WelcomeScreen';
import { mount, unmountAll } from '../testing/mount';

afterEach(unmountAll);

/** A store of its own on a page without a shell, never started (no timers, no events). */
function ownStore(): AppStore {
  return createAppStore({ backend: createBackend(null), storage: null, alert: () => {} });
}

describe('a screen mounted on a store of its own', () => {
  it('shows that store and acts on it, side by side with another', async () => {
    const a = ownStore();
    const b = ownStore();
    a.setState({ recentProjects: ['/shows/opening night.plivon'] });
    const pageA = mount(a, <WelcomeScreen />);
    const pageB = mount(b, <WelcomeScreen />);
    expect(pageA.textContent).toContain('opening night.plivon');
    expect(pageB.textContent).toContain('No recent projects.');
    act(() => b.setState({ recentProjects: ['/shows/matinee.plivon'] }));
    expect(pageB.textContent).toContain('matinee.plivon');
    expect(pageA.textContent).not.toContain('matinee');
    await act(async () => pageB.querySelector<HTMLButtonElement>('button.primary')?.click());
    expect([a.getState().screen, b.getState().screen]).toEqual(['welcome', 'editor']);
  });

  it('the inspector follows the selection of its store', () => {
    const store = ownStore();
    const rig = { ...output(3, 'sacn'), label: 'Balcony rig' };
    store.setState({ graph: graph({ sources: [source(1, 'art_net')], outputs: [rig] }) });
    const page = mount(store, <Inspector />);
    expect(page.textContent).toContain('Select a source, output, or route.');
    act(() => store.getState().select('output', 3));
    const label = page.querySelector<HTMLInputElement>('input[value="Balcony rig"]');
    expect(label).not.toBeNull();
  });

  it('outside a provider, says so instead of reaching some page store', () => {
    const host = document.body.appendChild(document.createElement('div'));
    const root = createRoot(host);
    const errors: unknown[] = [];
    const quiet = console.error;
    console.error = () => {};
    try {
      act(() => root.render(<WelcomeScreen />));
    } catch (err) {
      errors.push(err);
    } finally {
      console.error = quiet;
      act(() => root.unmount());
    }
    expect(String(errors[0])).toContain('a screen was mounted outside AppStoreProvider');
  });
});
