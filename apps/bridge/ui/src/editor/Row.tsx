import type { ReactNode } from 'react';

/** One inspector row: its name, then its control. */
export function Row({ name, children }: { name: string; children: ReactNode }) {
  return (
    <div className="inspector-row">
      <span className="row-name">{name}</span>
      <span className="row-control">{children}</span>
    </div>
  );
}

/** "(any)", then the listed interfaces, then a stored interface that is no longer listed. */
export function interfaceOptions(interfaces: readonly { name: string; ipv4: string | null }[], current: string) {
  const options = [{ value: '', label: '(any)' }, ...interfaces.map((i) => ({ value: i.name, label: i.ipv4 ? `${i.name} · ${i.ipv4}` : i.name }))];
  if (current !== '' && !interfaces.some((i) => i.name === current)) options.push({ value: current, label: current });
  return options;
}
