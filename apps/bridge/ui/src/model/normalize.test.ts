import { describe, expect, it } from 'vitest';
import { emptyGraph } from './graph';
import { graphText } from './graphText';
import { normalizeGraph } from './normalize';

describe('a source kind from outside', () => {
  const kindText = (kind: unknown) => {
    const source = { universe_map: [], enabled: true, iface: '', kind, label: 'a', id: 1 };
    const text = graphText(normalizeGraph({ ...emptyGraph(), sources: [source] } as never));
    return text.slice(text.indexOf('"kind":') + 7, text.indexOf(',"iface"'));
  };

  it.each([
    { name: 'MA-Net3', kind: { port: 30020, groups: ['236.4.1.3'], kind: 'manet3', extra: 1 }, want: '{"kind":"manet3","groups":["236.4.1.3"],"port":30020}' },
    { name: 'Art-Net', kind: { port: 6454, kind: 'art_net', universes: [1] }, want: '{"kind":"art_net","port":6454}' },
    { name: 'sACN', kind: { universes: [1, 2], port: 5568, kind: 'sacn' }, want: '{"kind":"sacn","port":5568,"universes":[1,2]}' },
    { name: 'a kind no protocol has, carried for the shell to refuse', kind: { port: 1, kind: 'kinet' }, want: '{"port":1,"kind":"kinet"}' },
    { name: 'a kind named like an object member', kind: { kind: 'toString', port: 1 }, want: '{"kind":"toString","port":1}' },
  ])('$name keeps its own keys in the engine\'s order', ({ kind, want }) => {
    expect(kindText(kind)).toBe(want);
  });
});
