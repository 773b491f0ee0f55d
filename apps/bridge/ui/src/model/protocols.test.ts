import { describe, expect, it } from 'vitest';
import { emptyGraph, newOutput, newSource, type OutputKindTag, type RoutingGraph, type SourceKindTag } from './graph';
import { setSyncUniverse, targetNode } from './edit/outputs';
import { OUTPUT_KINDS, PROTOCOLS, SOURCE_KINDS, UNIVERSE_RANGE, inputTraits, outputTraits, protocolName } from './protocols';

// New sources and outputs are written by the engine's writer byte for byte as the view holds them,
// so their texts pin key order and defaults as well as the table's values.
describe('new items take their protocol\'s description', () => {
  it.each<{ kind: SourceKindTag; text: string }>([
    {
      kind: 'manet3',
      text: '{"id":1,"label":"MA-Net3","kind":{"kind":"manet3","groups":["236.4.1.0","236.4.1.1","236.4.1.3"],"port":30020},"iface":"","enabled":true,"universe_map":[{"wire":0,"local":0,"enabled":true}]}',
    },
    {
      kind: 'art_net',
      text: '{"id":1,"label":"Art-Net in","kind":{"kind":"art_net","port":6454},"iface":"","enabled":true,"universe_map":[{"wire":0,"local":0,"enabled":true}]}',
    },
    {
      kind: 'sacn',
      text:
        '{"id":1,"label":"sACN in","kind":{"kind":"sacn","port":5568,"universes":[1,2,3,4]},"iface":"","enabled":true,"universe_map":' +
        '[{"wire":1,"local":0,"enabled":true},{"wire":2,"local":1,"enabled":true},{"wire":3,"local":2,"enabled":true},{"wire":4,"local":3,"enabled":true}]}',
    },
  ])('a new $kind source', ({ kind, text }) => {
    expect(JSON.stringify(newSource(1, kind))).toBe(text);
  });

  it.each<{ kind: OutputKindTag; text: string }>([
    {
      kind: 'art_net',
      text: '{"id":2,"label":"Art-Net out","kind":"art_net","iface":"","target":"broadcast","port":6454,"enabled":true,"priority":100,"patch":null}',
    },
    {
      kind: 'sacn',
      text: '{"id":2,"label":"sACN out","kind":"sacn","iface":"","target":"multicast","port":5568,"enabled":true,"priority":100,"patch":null}',
    },
  ])('a new $kind output', ({ kind, text }) => {
    expect(JSON.stringify(newOutput(2, kind))).toBe(text);
  });
});

describe('the protocol table', () => {
  it('lists inputs and outputs in menu order, with the texts the add menus show', () => {
    expect(SOURCE_KINDS.map((k) => [k, PROTOCOLS[k].input.addText, PROTOCOLS[k].input.gated])).toEqual([
      ['manet3', 'MA-Net3 input', true],
      ['art_net', 'Art-Net input', false],
      ['sacn', 'sACN input', false],
    ]);
    expect(OUTPUT_KINDS.map((k) => [k, PROTOCOLS[k].output.addText])).toEqual([
      ['art_net', 'Art-Net output'],
      ['sacn', 'sACN output'],
    ]);
  });

  it.each([
    { kind: 'manet3', name: 'MA-Net3', range: [0, 31] },
    { kind: 'art_net', name: 'Art-Net', range: [0, 32767] },
    { kind: 'sacn', name: 'sACN', range: [1, 63999] },
    // a kind no protocol has (a damaged file) is shown as written, and is no key of the table's prototype
    { kind: 'toString', name: 'toString', range: null },
    { kind: 'kinet', name: 'kinet', range: null },
  ])('$kind is called $name', ({ kind, name, range }) => {
    expect(protocolName(kind)).toBe(name);
    if (range) expect(UNIVERSE_RANGE[kind as SourceKindTag]).toEqual(range);
  });

  it('gives every output a default target it also offers, and the capabilities of its packets', () => {
    expect(OUTPUT_KINDS.map((k) => [k, PROTOCOLS[k].output.targets, PROTOCOLS[k].output.priority, PROTOCOLS[k].output.sync, PROTOCOLS[k].output.nodePicker])).toEqual([
      ['art_net', ['broadcast', 'unicast'], false, false, true],
      ['sacn', ['multicast', 'unicast'], true, true, false],
    ]);
  });
});

describe('a kind no protocol has (a damaged file opened without the shell)', () => {
  it('can do nothing, so screens and edits stay usable', () => {
    for (const kind of ['kinet', 'toString']) {
      expect(inputTraits(kind as SourceKindTag)).toMatchObject({ gated: false, wirePriority: false, wireIsSlot: false });
      expect(outputTraits(kind as OutputKindTag)).toMatchObject({ priority: false, sync: false, nodePicker: false });
    }
    const g: RoutingGraph = { ...emptyGraph(), outputs: [{ ...newOutput(1, 'art_net'), kind: 'kinet' as OutputKindTag }] };
    expect(setSyncUniverse(g, 1, 5)).toBeNull();
    expect(targetNode(g, 1, '10.0.0.7', [1])).toBeNull();
  });
});
