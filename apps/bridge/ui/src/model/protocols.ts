// One description per wire protocol: what it is called, where it listens, which universes it
// numbers, and what it can do as an input and as an output. Screens ask this table instead of
// testing the kind; a new protocol is one entry here, and the compiler names the switches over the
// kind that must learn its data.

import type { OutputKindTag, SourceKindTag } from './graph';

export type ProtocolTag = SourceKindTag | OutputKindTag;

/** An output target as the output inspector offers it. */
export type TargetChoice = 'broadcast' | 'multicast' | 'unicast';

export interface InputTraits {
  /** The add menu's entry. */
  addText: string;
  /** The label of a new source. */
  newLabel: string;
  /** Shown only while its feature is switched on in the hidden panel; stored sources stay as they are. */
  gated: boolean;
  /** Packets carry a per-universe priority a route can honour under the priority merge. */
  wirePriority: boolean;
  /** A tap receives the universe of its own slot number (wire = local): moving one moves its slot. */
  wireIsSlot: boolean;
}

export interface OutputTraits {
  addText: string;
  newLabel: string;
  /** The targets offered, the first one (never unicast, which needs an address) a new output's. */
  targets: readonly [Exclude<TargetChoice, 'unicast'>, ...TargetChoice[]];
  /** Packets carry the output's priority. */
  priority: boolean;
  /** Each tick can end with a synchronization packet on a universe of its own. */
  sync: boolean;
  /** Nodes found on the network can be picked as unicast targets. */
  nodePicker: boolean;
  /** Where the engine's statistics report the protocol's sending, and the status bar's name for it. */
  stats: { key: 'artnet' | 'sacn'; text: string } | null;
}

export interface Protocol {
  /** The name shown beside every source and output of the protocol. */
  name: string;
  /** The UDP port of a new source or output. */
  port: number;
  /** Inclusive range of wire universes. */
  universes: readonly [number, number];
  input: InputTraits | null;
  output: OutputTraits | null;
}

/** Every protocol the graph can hold, in the order the add menus list them. */
type ProtocolTable = {
  [K in ProtocolTag]: Protocol & {
    input: K extends SourceKindTag ? InputTraits : null;
    output: K extends OutputKindTag ? OutputTraits : null;
  };
};

export const PROTOCOLS: ProtocolTable = {
  manet3: {
    name: 'MA-Net3',
    port: 30020,
    universes: [0, 31],
    input: { addText: 'MA-Net3 input', newLabel: 'MA-Net3', gated: true, wirePriority: false, wireIsSlot: true },
    output: null,
  },
  art_net: {
    name: 'Art-Net',
    port: 6454,
    universes: [0, 32767],
    input: { addText: 'Art-Net input', newLabel: 'Art-Net in', gated: false, wirePriority: false, wireIsSlot: false },
    output: {
      addText: 'Art-Net output',
      newLabel: 'Art-Net out',
      targets: ['broadcast', 'unicast'],
      priority: false,
      sync: false,
      nodePicker: true,
      stats: { key: 'artnet', text: 'ART' },
    },
  },
  sacn: {
    name: 'sACN',
    port: 5568,
    universes: [1, 63999],
    input: { addText: 'sACN input', newLabel: 'sACN in', gated: false, wirePriority: true, wireIsSlot: false },
    output: {
      addText: 'sACN output',
      newLabel: 'sACN out',
      targets: ['multicast', 'unicast'],
      priority: true,
      sync: true,
      nodePicker: false,
      stats: { key: 'sacn', text: 'sACN' },
    },
  },
};

const TAGS = Object.keys(PROTOCOLS) as ProtocolTag[];

/** The protocols a source can speak, in menu order. */
export const SOURCE_KINDS = TAGS.filter((tag): tag is SourceKindTag => PROTOCOLS[tag].input !== null);

/** The protocols an output can speak, in menu order. */
export const OUTPUT_KINDS = TAGS.filter((tag): tag is OutputKindTag => PROTOCOLS[tag].output !== null);

/** Inclusive wire-universe range of each protocol. */
export const UNIVERSE_RANGE = Object.fromEntries(TAGS.map((tag) => [tag, PROTOCOLS[tag].universes])) as Record<
  ProtocolTag,
  readonly [number, number]
>;

/** The protocol's name; a kind no protocol has (a damaged file) shows as it is written. */
export function protocolName(kind: string): string {
  return Object.hasOwn(PROTOCOLS, kind) ? PROTOCOLS[kind as ProtocolTag].name : kind;
}

// A kind no protocol has can arrive only in a damaged file opened without the shell: it can do
// nothing, and the screens stay usable so that it can be removed.
const NO_INPUT: InputTraits = { addText: '', newLabel: '', gated: false, wirePriority: false, wireIsSlot: false };
const NO_OUTPUT: OutputTraits = {
  addText: '',
  newLabel: '',
  targets: ['broadcast', 'multicast', 'unicast'],
  priority: false,
  sync: false,
  nodePicker: false,
  stats: null,
};

export function inputTraits(kind: SourceKindTag): InputTraits {
  return Object.hasOwn(PROTOCOLS, kind) ? (PROTOCOLS[kind].input ?? NO_INPUT) : NO_INPUT;
}

export function outputTraits(kind: OutputKindTag): OutputTraits {
  return Object.hasOwn(PROTOCOLS, kind) ? (PROTOCOLS[kind].output ?? NO_OUTPUT) : NO_OUTPUT;
}

/** For the `default` of a switch over a kind: fails to compile while a kind is left unhandled. */
export function unhandledKind(kind: never): never {
  throw new Error(`unknown protocol: ${String(kind)}`);
}
