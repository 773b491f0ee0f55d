// Texts of the editor's toolbar.

import { fileName } from '../store/projectFiles';

/** "⌘" on Apple platforms, "Ctrl+" elsewhere. */
export function shortcutSymbol(platform: string): string {
  return /Mac|iP/.test(platform) ? '⌘' : 'Ctrl+';
}

/** A menu's shortcut text for a key, with shift where asked. */
export function shortcutText(platform: string, key: string, shift = false): string {
  const symbol = shortcutSymbol(platform);
  if (!shift) return symbol + key;
  return symbol === '⌘' ? `⇧${symbol}${key}` : `${symbol}Shift+${key}`;
}

/** The last part of a path, or "Untitled". */
export function projectName(path: string | null): string {
  return (path && fileName(path)) || 'Untitled';
}

export function currentPlatform(): string {
  return globalThis.navigator?.platform ?? '';
}
