import { describe, expect, it } from 'vitest';
import { clampNote, parseNumberField, readUniverse, universeCandidates } from './numbers';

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
    { name: 'a number typed over 111 is taken as typed', typed: '11', current: 111, want: { value: 11 } },
    { name: 'the typed number itself, not the next free one', typed: '12', current: 3, want: { value: 12 } },
    { name: 'a used number keeps the old value and says so', typed: '61', current: 3, want: { refusal: 'U61 is already used' } },
    { name: 'a used "1" does not become 10', typed: '1', current: 3, want: { refusal: 'U1 is already used' } },
    { name: 'the current value may be typed again', typed: '3', current: 3, want: { value: 3 } },
    { name: 'beyond the range is refused, not clamped', typed: '70000', current: 3, want: { refusal: 'U70000 is outside 0–32767' } },
    { name: 'an emptied field keeps the old value', typed: '', current: 3, want: { refusal: 'type a universe number' } },
    { name: 'text that is not a number', typed: 'x', current: 3, want: { refusal: 'digits only' } },
  ])('$name', ({ typed, current, want }) => {
    expect(readUniverse(typed, 0, 32767, new Set([61, 1, 3, 111]), current)).toEqual(want);
  });
});

describe('number field notes', () => {
  it.each([
    { text: '99999999999', min: 0, max: 4294967295, note: 'limited to 4294967295 (max)' },
    { text: '70000', min: 0, max: 65535, note: 'limited to 65535 (max)' },
    { text: '0', min: 1, max: 512, note: 'limited to 1 (min)' },
    { text: '512', min: 1, max: 512, note: null },
    { text: '', min: 1, max: 512, note: null },
    { text: '5000', min: 0, max: undefined, note: null },
  ])('$text in $min to $max: $note', ({ text, min, max, note }) => {
    expect(clampNote(text, min, max)).toBe(note);
  });
});
