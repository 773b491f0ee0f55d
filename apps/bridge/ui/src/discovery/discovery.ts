// What the shell has seen on the wire: Art-Net nodes that answered its polls and sACN senders that
// announced their universes. The shell sorts both lists; the view shows them in that order.

export interface ArtNetNode {
  name: string;
  long_name: string;
  address: string;
  interface: string;
  /** 15-bit port-addresses the node outputs to its DMX ports, and those it takes in. */
  outputs: number[];
  inputs: number[];
  age_ms: number;
}

export interface SacnSender {
  name: string;
  cid: string;
  address: string;
  interface: string;
  universes: number[];
  age_ms: number;
}

export interface Discovery {
  nodes: ArtNetNode[];
  senders: SacnSender[];
}

type Obj = Record<string, unknown>;

const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const whole = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v) && v >= 0;
const numbers = (v: unknown): number[] => (Array.isArray(v) ? v.filter(whole) : []);
const age = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : 0);
const records = (v: unknown): Obj[] =>
  Array.isArray(v) ? v.filter((x): x is Obj => x !== null && typeof x === 'object' && !Array.isArray(x)) : [];

/**
 * The shell's answer as lists the pickers can trust: entries that are no record or carry no address
 * are left out, missing texts read empty and stray values in number lists are dropped.
 */
export function readDiscovery(answer: unknown): Discovery {
  const root = answer !== null && typeof answer === 'object' ? (answer as Obj) : {};
  const nodes = records(root.nodes)
    .filter((n) => text(n.address) !== '')
    .map((n) => ({
      name: text(n.name),
      long_name: text(n.long_name),
      address: text(n.address),
      interface: text(n.interface),
      outputs: numbers(n.outputs),
      inputs: numbers(n.inputs),
      age_ms: age(n.age_ms),
    }));
  const senders = records(root.senders)
    .filter((s) => text(s.address) !== '' || text(s.cid) !== '')
    .map((s) => ({
      name: text(s.name),
      cid: text(s.cid),
      address: text(s.address),
      interface: text(s.interface),
      universes: numbers(s.universes),
      age_ms: age(s.age_ms),
    }));
  return { nodes, senders };
}

/** "now", "4 s ago", "2 min ago": how long ago an entry was last heard. */
export function ageText(ms: number): string {
  const s = Math.floor(ms / 1000);
  if (s < 1) return 'now';
  if (s < 120) return `${s} s ago`;
  return `${Math.floor(s / 60)} min ago`;
}

/** "U1, U2, U7" for a list of universes; "none" when empty. */
export function universeList(universes: readonly number[]): string {
  return universes.length === 0 ? 'none' : universes.map((u) => `U${u}`).join(', ');
}
