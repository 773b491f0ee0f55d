import { describe, expect, it } from 'vitest';
import { BLOCK_BYTES, chooseUniverse, decodeInto, presenceOf, samePresence } from './dmxBlock';

const only = (...us: number[]) => Array.from({ length: 32 }, (_, u) => us.includes(u));

describe('universe shown by the debugger', () => {
  it.each([
    { name: 'only universe 5 present', selected: 0, present: only(5), shown: 5 },
    { name: 'the selected one while present', selected: 9, present: only(5, 9), shown: 9 },
    { name: 'the lowest present one', selected: 9, present: only(12, 3), shown: 3 },
    { name: 'none present keeps the selection', selected: 9, present: only(), shown: 9 },
  ])('$name', ({ selected, present, shown }) => {
    expect(chooseUniverse(selected, present)).toBe(shown);
  });
});

describe('DMX monitor payload', () => {
  it('decodes channel c of universe u at 512 u + c - 1, and a short block leaves zeros', () => {
    const bytes = new Uint8Array(BLOCK_BYTES);
    bytes[512 * 5 + 0] = 200;
    bytes[512 * 31 + 511] = 255;
    const block = new Uint8Array(BLOCK_BYTES).fill(7);
    decodeInto(block, Buffer.from(bytes).toString('base64'));
    expect([block[512 * 5], block[BLOCK_BYTES - 1], block[1]]).toEqual([200, 255, 0]);
    decodeInto(block, Buffer.from([9, 9]).toString('base64'));
    expect([block[0], block[1], block[2], block[BLOCK_BYTES - 1]]).toEqual([9, 9, 0, 0]);
  });

  it('rejects text that is not base64', () => {
    expect(() => decodeInto(new Uint8Array(4), '***')).toThrow();
  });

  it('reads presence as 32 flags and compares whole lists', () => {
    expect(presenceOf([false, true])).toEqual(only(1));
    expect(presenceOf(null)).toEqual(only());
    expect(presenceOf([1, 'yes', true])).toEqual(only(2));
    expect(samePresence(only(1), only(1))).toBe(true);
    expect(samePresence(only(1), only(2))).toBe(false);
  });
});
