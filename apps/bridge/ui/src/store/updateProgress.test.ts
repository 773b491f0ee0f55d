import { describe, expect, it } from 'vitest';
import type { UpdaterProgress } from '../backend/events';
import { DOWNLOAD_START, downloadStep } from './updateProgress';

const started = (n: number | null): UpdaterProgress => ({ event: 'Started', content_length: n });
const chunk = (n: number): UpdaterProgress => ({ event: 'Progress', chunk_length: n });
const finished: UpdaterProgress = { event: 'Finished' };

describe('download progress', () => {
  it.each<{ name: string; events: UpdaterProgress[]; shown: number[] }>([
    { name: 'known length', events: [started(1000), chunk(420), chunk(80), finished], shown: [0, 42, 50, 100] },
    { name: 'rounds to the nearest percent', events: [started(1000), chunk(4), chunk(1)], shown: [0, 0, 1] },
    { name: 'stays below 100 until finished', events: [started(1000), chunk(995), chunk(5), finished], shown: [0, 99, 99, 100] },
    { name: 'more bytes than announced', events: [started(100), chunk(150)], shown: [0, 99] },
    { name: 'unknown length stays at 0', events: [started(0), chunk(5000), chunk(5000), finished], shown: [0, 0, 0, 100] },
    { name: 'length given as null', events: [started(null), chunk(10), finished], shown: [0, 0, 100] },
    { name: 'chunks before Started', events: [chunk(10), started(100), chunk(10)], shown: [0, 0, 10] },
    { name: 'a second Started begins again', events: [started(100), chunk(60), started(200), chunk(20)], shown: [0, 60, 0, 10] },
  ])('$name', ({ events, shown }) => {
    let d = DOWNLOAD_START;
    const seen = events.map((e) => (d = downloadStep(d, e)).progress);
    expect(seen).toEqual(shown);
  });
});
