interface Base64Constructor {
  fromBase64?: (text: string) => Uint8Array;
}

/**
 * Decodes standard base64 (with padding) into bytes; throws on text that is not base64. Where the
 * engine decodes base64 itself, no text is made in between: 256 routes' frames 25 times a second
 * made the page build and walk a 512-character string for each.
 */
export function decodeBase64(text: string): Uint8Array {
  const fromBase64 = (Uint8Array as unknown as Base64Constructor).fromBase64;
  if (typeof fromBase64 === 'function') return fromBase64.call(Uint8Array, text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
