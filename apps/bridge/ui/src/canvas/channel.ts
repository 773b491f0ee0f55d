/** DMX channel (1..512) under the pointer at fraction `f` of a strip's width. */
export function channelAt(f: number): number {
  const clamped = Math.min(0.999, Math.max(0, f));
  return Math.floor(clamped * 512) + 1;
}

/** The hover tag of a strip. */
export function channelTag(frame: Uint8Array | undefined, f: number): string {
  const channel = channelAt(f);
  return `CH ${channel} · ${frame?.[channel - 1] ?? 0}`;
}
