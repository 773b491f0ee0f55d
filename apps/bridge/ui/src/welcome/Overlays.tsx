// What every screen carries on top: the update notice and the hidden panel (placeholder).
export function Overlays() {
  return null;
}
