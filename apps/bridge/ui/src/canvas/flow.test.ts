import { describe, expect, it } from 'vitest';
import { flowOffset } from './flow';

describe('the moving dash', () => {
  it.each([
    { ms: 0, want: 0 },
    { ms: 99, want: 0 },
    { ms: 100, want: -3.43 },
    { ms: 250, want: -6.86 },
    // 0.7 s: 24 units, which is 2 units into the third 11-unit pattern
    { ms: 700, want: -2 },
    { ms: 7000, want: -9 },
  ])('$ms ms after the start it has moved $want units into its pattern, in whole steps', ({ ms, want }) => {
    expect(flowOffset(ms)).toBeCloseTo(want, 2);
  });
});
