// The hidden panel's passcode: only its SHA-256 digest is ever compared, the text is never kept.

const HEX_DIGEST = /^[0-9a-f]{64}$/;

/** Web Crypto exists only in secure contexts; a page served from an insecure origin has none. */
export const NO_WEB_CRYPTO = 'this window cannot check passcodes (no Web Crypto in an insecure context)';

/** Said instead of "Incorrect passcode." when there is nothing to compare with. */
export const NO_PASSCODE = 'No passcode is set: the settings have no `panel_digest`.';
export const BAD_PASSCODE_SETTING = 'The passcode setting is not a SHA-256 digest (64 lower-case hexadecimal characters).';

export async function sha256Hex(text: string): Promise<string> {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) throw new Error(NO_WEB_CRYPTO);
  const digest = await subtle.digest('SHA-256', new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
}

/** An expected digest that is missing or not 64 lower-case hex characters unlocks nothing. */
export function usableDigest(expected: unknown): string | null {
  return typeof expected === 'string' && HEX_DIGEST.test(expected) ? expected : null;
}

export async function passcodeMatches(text: string, expected: unknown): Promise<boolean> {
  const digest = usableDigest(expected);
  return digest !== null && (await sha256Hex(text)) === digest;
}
