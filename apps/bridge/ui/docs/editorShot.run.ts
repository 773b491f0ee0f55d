// Takes docs/editor.png: the editor on a small real show (two desks, one the other's backup, a media
// server, haze, house lights and a followspot desk into three outputs) while light flows, fed by a
// stand-in shell with live levels and frames.
//
//   npm run build && npx vitest run --config docs/vitest.shot.config.ts

import { it } from 'vitest';
import { resolve } from 'node:path';
import { launchChromium, serveDist } from '../e2e/harness';
import { openDesktopPage } from '../e2e/fakeDesktop';
import { outputRecord, routeRecord, showRecord, sourceRecord } from '../e2e/showRecords';

const SHOW = showRecord(
  [
    sourceRecord(1, 'FOH Desk A', 'sacn', [1, 2]),
    sourceRecord(2, 'FOH Desk B (backup)', 'sacn', [1, 2]),
    sourceRecord(3, 'Media server', 'art_net', [0]),
    sourceRecord(4, 'Haze & FX', 'art_net', [5]),
    sourceRecord(5, 'House lights', 'sacn', [10]),
    sourceRecord(6, 'Followspots', 'art_net', [3]),
  ],
  [outputRecord(1, 'Stage dimmers', 'art_net'), outputRecord(2, 'Movers rig', 'sacn'), outputRecord(3, 'House DMX', 'art_net')],
  [
    routeRecord(1, 1, 0, [[1, 0], [2, 0]]),
    routeRecord(2, 2, 1, [[1, 1], [2, 1]]),
    routeRecord(3, 2, 2, [[3, 0]], 'htp'),
    routeRecord(4, 1, 5, [[4, 0]], 'ltp'),
    routeRecord(5, 3, 0, [[5, 0], [1, 0]], 'single'),
    routeRecord(6, 1, 3, [[6, 0]]),
    routeRecord(7, 3, 1, [[1, 0]]),
    routeRecord(8, 2, 3, [[2, 1], [1, 1]], 'single'),
  ],
);

it('editor screenshot', async () => {
  const server = await serveDist();
  const browser = await launchChromium();
  try {
    const { page } = await openDesktopPage(browser, server.url, {
      answers: {
        get_routing_graph: SHOW,
        get_features: { manet: false },
        list_interfaces: [{ name: 'eth0', ipv4: '10.0.0.2', up: true, loopback: false }, { name: 'eth1', ipv4: '2.0.0.1', up: true, loopback: false }],
      },
    }, { width: 1280, height: 800 });
    await page.waitForFunction(() => (window as any).__plivonStore?.getState().graph?.routes.length === 8);
    await page.evaluate(() => {
      const w = window as any;
      const s = w.__plivonStore;
      s.setState({ screen: 'editor' });
      const st = s.getState();
      st.toggleSourceExpanded(1);
      st.toggleExpanded(1);
      st.toggleOutputExpanded(2);
      st.select('route', 1);
      // levels and frames as the engine sends them: desk A live everywhere, the backup standing by
      const frame = (seed: number, t: number) => {
        const bytes = new Uint8Array(512);
        for (let i = 0; i < 512; i++) bytes[i] = Math.max(0, Math.round(Math.sin((i + seed * 37 + t) / 19) * 160 + Math.sin(i / 5 + seed) * 60));
        return btoa(String.fromCharCode(...bytes));
      };
      const emit = (name: string, payload: unknown) => w.__plivonEmit(name, JSON.stringify(payload));
      for (let r = 1; r <= 8; r++) emit('route:active-source', { route: r, active: 0, reason: 'priority' });
      const out = (pps: number, target: string) => ({ enabled: true, out_pps: pps, out_kbps: Math.round(pps * 5.1), iface: 'eth1', target });
      emit('bridge:stats', { running: true, signal: true, in_pps: 264, in_kbps: 1380, input_iface: 'eth0', artnet: out(220, '2.255.255.255'), sacn: out(132, 'multicast'), error: null });
      emit('bridge:universes', [1, 2, 3, 4, 5, 6].map((u, i) => ({ universe: u, present: true, active: 96 + i * 40, level: 200 + i * 9, artnet_target: i, sacn_target: u })));
      let t = 0;
      setInterval(() => {
        t += 3;
        emit('route:levels', st.graph.routes.map((r: { id: number; out_universe: number }) => ({ id: r.id, out_universe: r.out_universe, active_chans: 96, max_level: 180 + (r.id * 7) % 70 })));
        emit('route:frames', { route: 1, inputs: [frame(1, t), frame(2, t)], output: frame(1, t) });
        emit('source:frames', { id: 1, universes: [[0, frame(1, t)], [1, frame(3, t)]] });
        emit('output:frames', { id: 2, universes: [[1, frame(3, t)], [2, frame(5, t)], [3, frame(4, t)]] });
      }, 50);
    });
    await page.waitForTimeout(2500);
    await page.screenshot({ path: resolve(import.meta.dirname, 'editor.png') });
  } finally {
    await browser.close();
    await server.close();
  }
});
