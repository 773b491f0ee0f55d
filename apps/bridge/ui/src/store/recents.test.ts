import { describe, expect, it } from 'vitest';
import { loadRecents, saveRecents, withRecent, type KeyValueStorage } from './recents';

const storing = (value: string | null): KeyValueStorage => ({ getItem: () => value, setItem: () => {} });

describe('reading recent projects', () => {
  it.each([
    { name: 'nothing stored', value: null, list: [] },
    { name: 'not JSON', value: '["/a.plivon"', list: [] },
    { name: 'an object', value: '{"0":"/a.plivon"}', list: [] },
    { name: 'a string', value: '"/a.plivon"', list: [] },
    { name: 'entries that are not texts dropped', value: '["/a.plivon", 3, null, ["/b"], "/c.json"]', list: ['/a.plivon', '/c.json'] },
    { name: 'a list of paths', value: '["/a.plivon","/b.plivon"]', list: ['/a.plivon', '/b.plivon'] },
  ])('$name', ({ value, list }) => {
    expect(loadRecents(storing(value))).toEqual(list);
  });

  it('a storage that refuses to be read gives no recent projects', () => {
    const refusing: KeyValueStorage = {
      getItem: () => {
        throw new Error('SecurityError');
      },
      setItem: () => {},
    };
    expect(loadRecents(refusing)).toEqual([]);
    expect(loadRecents(null)).toEqual([]);
  });
});

describe('adding a recent project', () => {
  const eight = Array.from({ length: 8 }, (_, i) => `/p${i}`);
  it.each([
    { name: 'goes first', list: ['/a', '/b'], path: '/c', after: ['/c', '/a', '/b'] },
    { name: 'an entry reopened moves to the top once', list: ['/a', '/b', '/c'], path: '/b', after: ['/b', '/a', '/c'] },
    { name: 'a ninth drops the oldest', list: eight, path: '/new', after: ['/new', ...eight.slice(0, 7)] },
    { name: 'the first one', list: [], path: '/a', after: ['/a'] },
  ])('$name', ({ list, path, after }) => {
    expect(withRecent(list, path)).toEqual(after);
  });

  it('a storage that refuses to be written is ignored', () => {
    const full: KeyValueStorage = {
      getItem: () => null,
      setItem: () => {
        throw new Error('QuotaExceededError');
      },
    };
    expect(() => saveRecents(full, ['/a'])).not.toThrow();
  });
});
