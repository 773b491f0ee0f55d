import { describe, expect, it } from 'vitest';
import { parseNumberField, takeUniverse, universeCandidates } from './numbers';

describe('number field', () => {
  it.each([
    { text: '70000', min: 0, max: 65535, want: 65535 },
    { text: '6454', min: 0, max: 65535, want: 6454 },
    { text: '', min: 0, max: 65535, want: 0 },
    { text: '', min: 1, max: 512, want: 1 },
    { text: 'abc', min: 1, max: 512, want: 1 },
    { text: '0', min: 1, max: 512, want: 1 },
    { text: '201', min: 0, max: 200, want: 200 },
    { text: '5000', min: 0, max: undefined, want: 5000 },
  ])('$text in $min to $max reports $want', ({ text, min, max, want }) => {
    expect(parseNumberField(text, min, max)).toBe(want);
  });
});

describe('universe picker candidates', () => {
  it('typing "6" on Art-Net lists 6, 60-69, 600-637, skipping universes taken elsewhere', () => {
    const taken = new Set([61, 600]);
    const list = universeCandidates('6', 0, 32767, taken, 3);
    expect(list.slice(0, 11)).toEqual([6, 60, 62, 63, 64, 65, 66, 67, 68, 69, 601]);
    expect(list).toHaveLength(50);
    expect(list.every((u) => String(u).startsWith('6'))).toBe(true);
    expect(list.at(-1)).toBe(640);
  });

  it.each([
    { name: 'nothing typed runs from the minimum', typed: '', min: 1, max: 63999, excluded: [2], current: 1, head: [1, 3, 4, 5] },
    { name: 'the current value is offered though excluded', typed: '', min: 0, max: 31, excluded: [0, 1], current: 1, head: [1, 2, 3, 4] },
    { name: 'the list stops at the range maximum', typed: '3', min: 0, max: 31, excluded: [], current: 0, head: [3, 30, 31] },
    { name: 'a number beyond the range offers nothing', typed: '99', min: 0, max: 31, excluded: [], current: 0, head: [] },
  ])('$name', ({ typed, min, max, excluded, current, head }) => {
    const list = universeCandidates(typed, min, max, new Set(excluded), current);
    expect(list.slice(0, head.length)).toEqual(head);
    if (head.length < 4) expect(list).toEqual(head);
  });

  it.each([
    { typed: '70000', want: 32767 },
    { typed: '12', want: 12 },
    { typed: '', want: null },
    { typed: 'x', want: null },
    { typed: '61', want: null },
    { typed: '3', want: 3 },
  ])('taking "$typed" gives $want', ({ typed, want }) => {
    expect(takeUniverse(typed, 0, 32767, new Set([61, 3]), 3)).toBe(want);
  });
});
