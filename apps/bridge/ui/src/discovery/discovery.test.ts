import { afterEach, describe, expect, it, vi } from 'vitest';
import { source } from '../testing/graphs';
import { tapRefusal } from './choices';
import { ageText, readDiscovery } from './discovery';
import { DISCOVERY_PERIOD_MS, pollDiscovery } from './poller';

describe('reading the shell\'s discovery answer', () => {
  it('keeps good entries as given and drops what cannot be used', () => {
    const d = readDiscovery({
      nodes: [
        { name: 'Node A', long_name: 'Node A long', address: '10.0.0.9', interface: 'eth0', outputs: [0, 1, 'x', -1, 1.5], inputs: [2], age_ms: 1200 },
        { name: 'no address', address: '' },
        'junk',
        { address: '10.0.0.3', age_ms: -5 },
      ],
      senders: [{ name: 'Desk', cid: 'c1', address: '10.0.0.4', interface: '', universes: [1, 2], age_ms: 0 }, null],
    });
    expect(d.nodes).toEqual([
      { name: 'Node A', long_name: 'Node A long', address: '10.0.0.9', interface: 'eth0', outputs: [0, 1], inputs: [2], age_ms: 1200 },
      { name: '', long_name: '', address: '10.0.0.3', interface: '', outputs: [], inputs: [], age_ms: 0 },
    ]);
    expect(d.senders).toEqual([{ name: 'Desk', cid: 'c1', address: '10.0.0.4', interface: '', universes: [1, 2], age_ms: 0 }]);
  });

  it.each([null, 'text', [], { nodes: 'x' }])('reads %j as nothing seen', (answer) => {
    expect(readDiscovery(answer)).toEqual({ nodes: [], senders: [] });
  });

  it.each([
    [0, 'now'],
    [999, 'now'],
    [4500, '4 s ago'],
    [119_999, '119 s ago'],
    [180_000, '3 min ago'],
  ])('ages %i ms as "%s"', (ms, want) => {
    expect(ageText(ms)).toBe(want);
  });
});

describe('tapping a sender\'s universe', () => {
  it.each([
    { name: 'a new universe', wire: 9, want: null },
    { name: 'a tapped one', wire: 2, want: 'U2 is already tapped' },
    { name: 'one beyond sACN', wire: 64000, want: 'U64000 is outside 1–63999' },
  ])('$name', ({ wire, want }) => {
    expect(tapRefusal(source(1, 'sacn', [[1, 0], [2, 1]]), wire)).toBe(want);
  });

  it('says when every slot is used', () => {
    const full = source(1, 'sacn', Array.from({ length: 32 }, (_, i): [number, number] => [i + 1, i]));
    expect(tapRefusal(full, 40)).toBe('all 32 slots used (max)');
  });
});

describe('asking for discovery', () => {
  afterEach(() => vi.useRealTimers());

  it('asks at once, again two seconds after each answer, and never after stopping', async () => {
    vi.useFakeTimers();
    let asked = 0;
    const reports: unknown[] = [];
    const stop = pollDiscovery(
      () => Promise.resolve(++asked),
      (r) => reports.push(r),
    );
    expect(asked).toBe(1);
    await vi.advanceTimersByTimeAsync(DISCOVERY_PERIOD_MS - 1);
    expect(asked).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(asked).toBe(2);
    await vi.advanceTimersByTimeAsync(DISCOVERY_PERIOD_MS);
    expect(asked).toBe(3);
    stop();
    await vi.advanceTimersByTimeAsync(DISCOVERY_PERIOD_MS * 5);
    expect(asked).toBe(3);
    expect(reports).toEqual([{ value: 1 }, { value: 2 }, { value: 3 }]);
  });

  it('waits for a slow answer instead of piling up requests, and reports failures', async () => {
    vi.useFakeTimers();
    let answer: (v: string) => void = () => {};
    let fail: (e: Error) => void = () => {};
    let asked = 0;
    const reports: unknown[] = [];
    const stop = pollDiscovery(
      () =>
        new Promise<string>((ok, no) => {
          asked += 1;
          answer = ok;
          fail = no;
        }),
      (r) => reports.push(r),
    );
    await vi.advanceTimersByTimeAsync(DISCOVERY_PERIOD_MS * 3);
    expect(asked).toBe(1);
    fail(new Error('unknown command'));
    await vi.advanceTimersByTimeAsync(DISCOVERY_PERIOD_MS);
    expect(asked).toBe(2);
    stop();
    answer('late');
    await vi.advanceTimersByTimeAsync(0);
    expect(reports).toEqual([{ error: new Error('unknown command') }]);
  });
});
