// Recent project paths, most recent first, kept in the web view's storage.

export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export const RECENTS_KEY = 'plivon.recents';
export const RECENTS_LIMIT = 8;

/** A missing, unreadable or malformed value reads as no recent projects. */
export function loadRecents(storage: KeyValueStorage | null): string[] {
  try {
    const value: unknown = JSON.parse(storage?.getItem(RECENTS_KEY) ?? 'null');
    return Array.isArray(value) ? value.filter((p): p is string => typeof p === 'string') : [];
  } catch {
    return [];
  }
}

export function withRecent(list: readonly string[], path: string): string[] {
  return [path, ...list.filter((p) => p !== path)].slice(0, RECENTS_LIMIT);
}

export function saveRecents(storage: KeyValueStorage | null, list: readonly string[]): void {
  try {
    storage?.setItem(RECENTS_KEY, JSON.stringify(list));
  } catch {
    // storage full or refused: the list still lives in the store
  }
}
