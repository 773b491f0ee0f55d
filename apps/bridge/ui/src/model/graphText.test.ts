import { describe, expect, it } from 'vitest';
import { addOutput, addRouteFull, addSource, setNodePositions } from './edit';
import { emptyGraph } from './graph';
import { graphText } from './graphText';
import { normalizeGraph } from './normalize';

describe('graph text', () => {
  it('writes records made by the view with their keys in declared order', () => {
    let g = addSource(emptyGraph(), 'manet3').graph;
    g = addOutput(g, 'sacn').graph;
    g = addRouteFull(g, 1, 0, 1)!;
    expect(graphText(g)).toBe(
      '{"version":2,' +
        '"sources":[{"id":1,"label":"MA-Net3","kind":{"kind":"manet3","groups":["236.4.1.0","236.4.1.1","236.4.1.3"],"port":30020},' +
        '"iface":"","enabled":true,"universe_map":[{"wire":0,"local":0,"enabled":true}]}],' +
        '"outputs":[{"id":1,"label":"sACN out","kind":"sacn","iface":"","target":"multicast","port":5568,"enabled":true,"priority":100,"patch":null}],' +
        '"routes":[{"id":1,"output":1,"out_universe":1,"output_enabled":true,"policy":"priority",' +
        '"inputs":[{"source":1,"local_universe":0,"scale":255,"honor_priority":false,"enabled":true,"solo":false}],' +
        '"master":255,"failover":{"ttl_ms":2000,"on_signal_loss":"hold_last_look","auto_return":false,"xfade_ms":0},' +
        '"manual_override":null,"enabled":true,"mirrors":[],' +
        '"modifiers":{"invert":false,"limit":255,"range_from":1,"range_to":512}}],' +
        '"master":{"level":255,"blackout":false,"fade_ms":0},"frame_hz":44.0}',
    );
  });

  it.each([
    { name: 'an empty view is left out', view: {}, want: '' },
    { name: 'positions are written in byte order of their keys', view: { s2: [1, 2], s10: [3, 4], o1: [5, 6], m1: [7, 8] }, want: ',"view":{"m1":[7.0,8.0],"o1":[5.0,6.0],"s10":[3.0,4.0],"s2":[1.0,2.0]}' },
    { name: 'positions keep their fractions and a malformed one is written as it came', view: { s1: [0.5, -12.25], s2: 'x' }, want: ',"view":{"s1":[0.5,-12.25],"s2":"x"}' },
  ] as const)('$name', ({ view, want }) => {
    const text = graphText({ ...emptyGraph(), view: view as Record<string, [number, number]> });
    expect(text.endsWith(`"frame_hz":44.0${want}}`)).toBe(true);
  });

  it('stores new positions sorted so that equal views give equal text', () => {
    const a = setNodePositions(emptyGraph(), [{ id: 's1', x: 0, y: 0 }, { id: 'm1', x: 1, y: 1 }])!;
    const b = setNodePositions(setNodePositions(emptyGraph(), [{ id: 'm1', x: 1, y: 1 }])!, [{ id: 's1', x: 0, y: 0 }])!;
    expect(graphText(a)).toBe(graphText(b));
    expect(setNodePositions(a, [{ id: 's1', x: 0, y: 0 }])).toBeNull();
  });
});

describe('graphs from outside are held in the engine\'s form', () => {
  const minimalRoute = {
    policy: 'backup',
    id: 3,
    output: 1,
    out_universe: 0,
    inputs: [{ source: 1, local_universe: 0, scale: 255, honor_priority: false, enabled: true }],
    master: 255,
    failover: { xfade_ms: 0, ttl_ms: 2000, on_signal_loss: 'snap_zero', auto_return: false },
    enabled: true,
    comment: 'unknown keys are dropped',
  };

  it('fills defaults, orders keys and reads policy aliases as "single"', () => {
    const g = normalizeGraph({
      frame_hz: 44,
      version: 2,
      sources: [{ id: 1, label: 'x', kind: { port: 5568, kind: 'sacn', universes: [1] }, iface: '', enabled: true, universe_map: [{ local: 0, wire: 1 }] }],
      outputs: [{ id: 1, label: 'o', kind: 'art_net', iface: '', target: { unicast: '10.0.0.5' }, port: 6454, enabled: true, priority: 100 }],
      routes: [minimalRoute],
      master: { blackout: false, level: 255, fade_ms: 0 },
      view: {},
    });
    expect(g.routes[0]).toEqual({
      id: 3,
      output: 1,
      out_universe: 0,
      output_enabled: true,
      policy: 'single',
      inputs: [{ source: 1, local_universe: 0, scale: 255, honor_priority: false, enabled: true, solo: false }],
      master: 255,
      failover: { ttl_ms: 2000, on_signal_loss: 'snap_zero', auto_return: false, xfade_ms: 0 },
      manual_override: null,
      enabled: true,
      mirrors: [],
      modifiers: { invert: false, limit: 255, range_from: 1, range_to: 512 },
    });
    expect(Object.keys(g)).toEqual(['version', 'sources', 'outputs', 'routes', 'master', 'frame_hz']);
    expect(Object.keys(g.routes[0]!)).toEqual([
      'id', 'output', 'out_universe', 'output_enabled', 'policy', 'inputs',
      'master', 'failover', 'manual_override', 'enabled', 'mirrors', 'modifiers',
    ]);
    expect(Object.keys(g.routes[0]!.failover)).toEqual(['ttl_ms', 'on_signal_loss', 'auto_return', 'xfade_ms']);
    expect(JSON.stringify(g.sources[0])).toBe(
      '{"id":1,"label":"x","kind":{"kind":"sacn","port":5568,"universes":[1]},"iface":"","enabled":true,"universe_map":[{"wire":1,"local":0,"enabled":true}]}',
    );
    expect(JSON.stringify(g.outputs[0])).toContain('"target":{"unicast":"10.0.0.5"},"port":6454,"enabled":true,"priority":100,"patch":null}');
  });

  it('gives a held graph and the same graph sent back by the shell the same text', () => {
    const held = normalizeGraph({ ...emptyGraph(), routes: [minimalRoute] });
    expect(graphText(normalizeGraph(JSON.parse(graphText(held))))).toBe(graphText(held));
  });
});

describe('poll answering and sACN synchronization in the file', () => {
  const art = (kind: Record<string, unknown>) => ({ id: 1, label: 'a', kind, iface: '', enabled: true, universe_map: [] });
  const out = (extra: Record<string, unknown>) => ({
    id: 1,
    label: 'o',
    kind: 'sacn',
    iface: '',
    target: 'multicast',
    port: 5568,
    enabled: true,
    priority: 100,
    patch: null,
    ...extra,
  });
  const text = (part: Record<string, unknown>) => graphText(normalizeGraph({ ...emptyGraph(), ...part }));

  it.each([
    { name: 'an older Art-Net source answers polls and writes no flag', kind: { kind: 'art_net', port: 6454 }, want: '{"kind":"art_net","port":6454}' },
    { name: 'answering written out is the default, left out', kind: { answer_poll: true, port: 6454, kind: 'art_net' }, want: '{"kind":"art_net","port":6454}' },
    { name: 'not answering is kept after the port', kind: { answer_poll: false, port: 6454, kind: 'art_net' }, want: '{"kind":"art_net","port":6454,"answer_poll":false}' },
    { name: 'a flag of the wrong type is carried for the shell to judge', kind: { kind: 'art_net', port: 6454, answer_poll: 'no' }, want: '{"kind":"art_net","port":6454,"answer_poll":"no"}' },
  ])('$name', ({ kind, want }) => {
    expect(text({ sources: [art(kind)] })).toContain(`"kind":${want},"iface"`);
  });

  it.each([
    { name: 'an older output has no sync universe', extra: {}, want: '"patch":null}' },
    { name: 'a sync universe follows the patch', extra: { sync_universe: 7 }, want: '"patch":null,"sync_universe":7}' },
    { name: 'null is no synchronization', extra: { sync_universe: null }, want: '"patch":null}' },
    { name: 'read in any key order, written in the engine\'s', extra: { sync_universe: 9, patch: { id: 2 } }, want: '"patch":{"id":2},"sync_universe":9}' },
  ])('$name', ({ extra, want }) => {
    expect(text({ outputs: [out(extra)] })).toContain(`"priority":100,${want}]`);
  });
});
