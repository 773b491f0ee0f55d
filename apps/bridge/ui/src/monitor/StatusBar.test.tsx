// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import type { OutStat, StatsPayload } from '../backend/events';
import { createBackend } from '../backend/backend';
import { createAppStore } from '../store/store';
import { mount, unmountAll } from '../testing/mount';
import { StatusBar } from './StatusBar';

afterEach(unmountAll);

const sending = (enabled: boolean, out_pps: number): OutStat => ({ enabled, out_pps, out_kbps: 0, iface: '', target: '' });

describe('the status bar', () => {
  it.each([
    { name: 'both outputs sending', artnet: sending(true, 44), sacn: sending(true, 88), shown: ['ART 44 pps', 'sACN 88 pps'] },
    { name: 'only sACN sending', artnet: sending(false, 0), sacn: sending(true, 12), shown: ['sACN 12 pps'] },
    { name: 'nothing sending', artnet: sending(false, 0), sacn: sending(false, 0), shown: [] },
  ])('names each protocol that sends, in menu order: $name', ({ artnet, sacn, shown }) => {
    const store = createAppStore({ backend: createBackend(null), storage: null });
    const stats: StatsPayload = { running: true, signal: true, in_pps: 5, in_kbps: 0, input_iface: '', artnet, sacn, error: null };
    store.setState({ stats });
    const bar = mount(store, <StatusBar />);
    const spans = [...bar.querySelectorAll('span')].map((s) => s.textContent ?? '').filter((t) => t.endsWith(' pps') && !t.startsWith('in '));
    expect(spans).toEqual(shown);
  });
});
