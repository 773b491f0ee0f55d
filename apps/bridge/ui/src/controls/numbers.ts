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

/** What a picker does with typed text: takes exactly that universe, or keeps the old one and says why. */
export type UniverseEntry = { value: number } | { refusal: string };

export function readUniverse(
  typed: string,
  min: number,
  max: number,
  excluded: ReadonlySet<number>,
  current: number,
): UniverseEntry {
  const text = typed.trim();
  if (text === '') return { refusal: 'type a universe number' };
  if (!/^\d+$/.test(text)) return { refusal: 'digits only' };
  const value = Number(text);
  if (value < min || value > max) return { refusal: `U${value} is outside ${min}–${max}` };
  if (value !== current && excluded.has(value)) return { refusal: `U${value} is already used` };
  return { value };
}

/** What a number field says when the typed number was brought into its range; null when it was not. */
export function clampNote(text: string, min: number | undefined, max: number | undefined): string | null {
  const typed = text.trim();
  if (!/^\d+$/.test(typed)) return null;
  const taken = parseNumberField(typed, min, max);
  if (BigInt(typed) === BigInt(taken)) return null;
  return `limited to ${taken} (${BigInt(typed) > BigInt(taken) ? 'max' : 'min'})`;
}
