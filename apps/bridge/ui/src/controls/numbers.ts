// Number entry shared by the inspector fields: digits only, clamped into the field's range.

export const MAX_CANDIDATES = 50;

/** Keeps only the digits of typed text. */
export function digitsOnly(text: string): string {
  return text.replace(/\D+/g, '');
}

/** A number field's value for the typed text: empty or unparsable gives the minimum, then clamped. */
export function parseNumberField(text: string, min: number | undefined, max: number | undefined): number {
  const parsed = Number.parseInt(text.trim(), 10);
  const low = min ?? 0;
  let value = Number.isFinite(parsed) ? parsed : low;
  if (value < low) value = low;
  if (max !== undefined && value > max) value = max;
  return value;
}

/**
 * The universes a picker offers for the typed digits: upward from the typed number (or the range's
 * minimum), only numbers that start with the typed digits, none excluded except the current value,
 * at most 50.
 */
export function universeCandidates(
  typed: string,
  min: number,
  max: number,
  excluded: ReadonlySet<number>,
  current: number,
): number[] {
  const out: number[] = [];
  const prefix = digitsOnly(typed);
  const start = prefix === '' ? min : Math.max(min, Number(prefix));
  for (let u = start; u <= max && out.length < MAX_CANDIDATES; u++) {
    if (excluded.has(u) && u !== current) continue;
    if (prefix !== '' && !String(u).startsWith(prefix)) {
      // jump to the next number that starts with the typed digits: same length, else one digit longer
      const k = String(u).length - prefix.length;
      let next = Number(prefix) * 10 ** Math.max(0, k);
      if (next <= u) next = Number(prefix) * 10 ** (k + 1);
      if (next > u) u = next - 1;
      continue;
    }
    out.push(u);
  }
  return out;
}

/** What a picker takes from typed text: null keeps the old value (empty, not a number, excluded). */
export function takeUniverse(
  typed: string,
  min: number,
  max: number,
  excluded: ReadonlySet<number>,
  current: number,
): number | null {
  const text = typed.trim();
  if (text === '' || !/^\d+$/.test(text)) return null;
  const value = Math.min(max, Math.max(min, Number(text)));
  if (excluded.has(value) && value !== current) return null;
  return value;
}
