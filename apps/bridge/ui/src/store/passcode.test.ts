import { describe, expect, it, vi } from 'vitest';
import { NO_WEB_CRYPTO, passcodeMatches, sha256Hex, usableDigest } from './passcode';

const ABC = 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad';
const EMPTY = 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855';

describe('passcode digest', () => {
  it.each([
    { text: 'abc', digest: ABC },
    { text: '', digest: EMPTY },
  ])('SHA-256 of "$text"', async ({ text, digest }) => {
    expect(await sha256Hex(text)).toBe(digest);
  });

  it('hashes the UTF-8 bytes ("é" is c3 a9), not UTF-16 code units', async () => {
    const bytes = new Uint8Array([0xc3, 0xa9]);
    const hex = Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)), (b) => b.toString(16).padStart(2, '0')).join('');
    expect(await sha256Hex('é')).toBe(hex);
  });

  it.each([
    { name: 'the right passcode', text: 'abc', expected: ABC, matched: true },
    { name: 'a wrong passcode', text: 'abd', expected: ABC, matched: false },
    { name: 'an empty passcode against its own digest', text: '', expected: EMPTY, matched: true },
    { name: 'an empty passcode', text: '', expected: ABC, matched: false },
    { name: 'no digest configured', text: '', expected: null, matched: false },
    { name: 'an empty digest', text: '', expected: '', matched: false },
    { name: 'an upper-case digest', text: 'abc', expected: ABC.toUpperCase(), matched: false },
    { name: 'a cut digest', text: 'abc', expected: ABC.slice(0, 63), matched: false },
    { name: 'a digest that is not text', text: 'abc', expected: 42, matched: false },
  ])('$name', async ({ text, expected, matched }) => {
    expect(await passcodeMatches(text, expected)).toBe(matched);
  });

  it('takes only 64 lower-case hex characters as a digest', () => {
    expect(usableDigest(ABC)).toBe(ABC);
    expect(usableDigest(` ${ABC}`)).toBeNull();
  });
});

it('says so when the window has no Web Crypto', async () => {
  vi.stubGlobal('crypto', {});
  try {
    await expect(passcodeMatches('abc', ABC)).rejects.toThrow(NO_WEB_CRYPTO);
  } finally {
    vi.unstubAllGlobals();
  }
});
