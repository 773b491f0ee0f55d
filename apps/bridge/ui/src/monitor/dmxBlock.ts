// The debugger's copy of the DMX monitor: 32 universes of 512 channels, universe u channel c at
// 512 u + c - 1, and which universes are present.

import type { UniverseStatus } from '../backend/events';

export const UNIVERSES = 32;
export const CHANNELS = 512;
export const BLOCK_BYTES = UNIVERSES * CHANNELS;

type UniverseRow = Pick<UniverseStatus, 'universe' | 'artnet_target' | 'active'>;

interface Base64Decoder {
  setFromBase64?: (text: string) => { read: number; written: number };
}

let scratch = new Uint8Array(BLOCK_BYTES);

/**
 * Decodes base64 into the block; a short block leaves zeros after it, and text that is not base64
 * throws with the block unchanged. Where the engine decodes base64 into an array itself, no text is
 * made: atob's 16 KiB string per block cost the page's main thread more than the decoding.
 */
export function decodeInto(block: Uint8Array, text: string): void {
  if (scratch.length !== block.length) scratch = new Uint8Array(block.length);
  const decoder = scratch as Uint8Array & Base64Decoder;
  if (typeof decoder.setFromBase64 === 'function') {
    // It may write part of bad text before it throws: into the scratch, never the block shown.
    const { written } = decoder.setFromBase64(text);
    block.set(written === scratch.length ? scratch : scratch.subarray(0, written));
    block.fill(0, written);
    return;
  }
  const binary = atob(text);
  const n = Math.min(binary.length, block.length);
  for (let i = 0; i < n; i++) block[i] = binary.charCodeAt(i);
  block.fill(0, n);
}

export function samePresence(a: readonly boolean[], b: readonly boolean[]): boolean {
  return a.length === b.length && a.every((p, i) => p === b[i]);
}

/** Whether two universe lists show the same rows: number, Art-Net target and active count. */
export function sameListRows(a: readonly UniverseRow[], b: readonly UniverseRow[]): boolean {
  return (
    a.length === b.length &&
    a.every((r, i) => r.universe === b[i]!.universe && r.artnet_target === b[i]!.artnet_target && r.active === b[i]!.active)
  );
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
