import { describe, expect, it } from 'vitest';
import { BLOCK_BYTES, chooseUniverse, decodeInto, presenceOf, sameListRows, samePresence } from './dmxBlock';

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

/**
 * The engine's own decoder into an array, as browsers have it (Node has not): like it, it writes what
 * it decoded before the bad character and then throws.
 */
function withArrayDecoder(run: () => void) {
  const proto = Uint8Array.prototype as Uint8Array & { setFromBase64?: unknown };
  const had = Object.getOwnPropertyDescriptor(proto, 'setFromBase64');
  Object.defineProperty(proto, 'setFromBase64', {
    configurable: true,
    value(this: Uint8Array, text: string) {
      const bad = text.search(/[^A-Za-z0-9+/=]/);
      const good = Buffer.from(bad < 0 ? text : text.slice(0, bad - (bad % 4)), 'base64');
      const written = Math.min(good.length, this.length);
      this.set(good.subarray(0, written));
      if (bad >= 0) throw new SyntaxError('not base64');
      return { read: text.length, written };
    },
  });
  try {
    run();
  } finally {
    if (had) Object.defineProperty(proto, 'setFromBase64', had);
    else delete proto.setFromBase64;
  }
}

describe.each([
  { decoder: 'atob', around: (run: () => void) => run() },
  { decoder: 'the array decoder', around: withArrayDecoder },
])('DMX monitor payload through $decoder', ({ around }) => {
  it('decodes channel c of universe u at 512 u + c - 1, and a short block leaves zeros', () =>
    around(() => {
      const bytes = new Uint8Array(BLOCK_BYTES);
      bytes[512 * 5 + 0] = 200;
      bytes[512 * 31 + 511] = 255;
      const block = new Uint8Array(BLOCK_BYTES).fill(7);
      decodeInto(block, Buffer.from(bytes).toString('base64'));
      expect([block[512 * 5], block[BLOCK_BYTES - 1], block[1]]).toEqual([200, 255, 0]);
      decodeInto(block, Buffer.from([9, 9]).toString('base64'));
      expect([block[0], block[1], block[2], block[BLOCK_BYTES - 1]]).toEqual([9, 9, 0, 0]);
      // a longer block than the view holds keeps its first bytes
      const small = new Uint8Array(2);
      decodeInto(small, Buffer.from([1, 2, 3, 4]).toString('base64'));
      expect([...small]).toEqual([1, 2]);
    }));

  it('rejects text that is not base64 and keeps the last good block', () =>
    around(() => {
      const block = new Uint8Array(8);
      decodeInto(block, Buffer.from([5, 6, 7, 8, 9, 10, 11, 12]).toString('base64'));
      expect(() => decodeInto(block, Buffer.from([1, 1, 1, 1, 1, 1]).toString('base64') + '***')).toThrow();
      expect([...block]).toEqual([5, 6, 7, 8, 9, 10, 11, 12]);
    }));
});

describe('DMX monitor presence', () => {

  it('reads presence as 32 flags and compares whole lists', () => {
    expect(presenceOf([false, true])).toEqual(only(1));
    expect(presenceOf(null)).toEqual(only());
    expect(presenceOf([1, 'yes', true])).toEqual(only(2));
    expect(samePresence(only(1), only(1))).toBe(true);
    expect(samePresence(only(1), only(2))).toBe(false);
  });
});

describe('universe list rows', () => {
  const row = (universe: number, artnet_target: number, active: number, level = 0) => ({ universe, artnet_target, active, level });
  it.each([
    { name: 'only the peak level differs', b: [row(0, 0, 4, 99), row(1, 3, 0, 7)], same: true },
    { name: 'an active count differs', b: [row(0, 0, 5), row(1, 3, 0)], same: false },
    { name: 'a target differs', b: [row(0, 0, 4), row(1, 4, 0)], same: false },
    { name: 'a row is missing', b: [row(0, 0, 4)], same: false },
    { name: 'the rows come in another order', b: [row(1, 3, 0), row(0, 0, 4)], same: false },
  ])('$name', ({ b, same }) => {
    expect(sameListRows([row(0, 0, 4, 12), row(1, 3, 0, 0)], b)).toBe(same);
  });
});
