// The debugger's copy of the DMX monitor: 32 universes of 512 channels, universe u channel c at
// 512 u + c - 1, and which universes are present.

export const UNIVERSES = 32;
export const CHANNELS = 512;
export const BLOCK_BYTES = UNIVERSES * CHANNELS;

/** Decodes base64 straight into the block, so 44 blocks a second allocate nothing but atob's text. */
export function decodeInto(block: Uint8Array, text: string): void {
  const binary = atob(text);
  const n = Math.min(binary.length, block.length);
  for (let i = 0; i < n; i++) block[i] = binary.charCodeAt(i);
  block.fill(0, n);
}

export function samePresence(a: readonly boolean[], b: readonly boolean[]): boolean {
  return a.length === b.length && a.every((p, i) => p === b[i]);
}

/** Exactly 32 flags; anything that is not true counts as absent. */
export function presenceOf(list: unknown): boolean[] {
  const flags = Array.isArray(list) ? list : [];
  return Array.from({ length: UNIVERSES }, (_, u) => flags[u] === true);
}

/** The universe to show: the selected one while present, else the lowest present one, else no change. */
export function chooseUniverse(selected: number, present: readonly boolean[]): number {
  if (present[selected]) return selected;
  const first = present.indexOf(true);
  return first >= 0 ? first : selected;
}

export const two = (n: number) => String(n).padStart(2, '0');
