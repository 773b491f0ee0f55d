import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createTapCounter, TAP_WINDOW_MS } from './tapCounter';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** Taps with the given pauses (ms before each tap); returns how often the panel opened. */
function run(needed: number, pauses: number[]): number {
  let opened = 0;
  const counter = createTapCounter(() => needed, () => (opened += 1));
  for (const pause of pauses) {
    vi.advanceTimersByTime(pause);
    counter.tap();
  }
  counter.dispose();
  return opened;
}

describe('wordmark taps', () => {
  it.each([
    { name: 'five quick taps do nothing', needed: 6, pauses: [0, 100, 100, 100, 100], opened: 0 },
    { name: 'a sixth within 1.5 s of the fifth opens', needed: 6, pauses: [0, 100, 100, 100, 100, TAP_WINDOW_MS - 1], opened: 1 },
    { name: 'a pause of 1.5 s starts counting again', needed: 6, pauses: [0, 100, 100, 100, 100, TAP_WINDOW_MS], opened: 0 },
    { name: 'slow but steady taps keep counting', needed: 6, pauses: [0, 1400, 1400, 1400, 1400, 1400], opened: 1 },
    { name: 'twelve quick taps open twice', needed: 6, pauses: Array(12).fill(50), opened: 2 },
    { name: 'three suffice with the feature on', needed: 3, pauses: [0, 100, 100], opened: 1 },
    { name: 'two do not', needed: 3, pauses: [0, 100], opened: 0 },
  ])('$name', ({ needed, pauses, opened }) => {
    expect(run(needed, pauses)).toBe(opened);
  });

  it('the count resets after opening', () => {
    let opened = 0;
    const counter = createTapCounter(() => 3, () => (opened += 1));
    for (let i = 0; i < 5; i++) counter.tap();
    expect(opened).toBe(1);
    counter.tap();
    expect(opened).toBe(2);
  });
});
