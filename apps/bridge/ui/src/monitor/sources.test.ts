import { describe, expect, it } from 'vitest';
import { graph, source } from '../testing/graphs';
import { keptChoice, sourceChoices } from './sources';

describe('the debugger\'s source picker', () => {
  const g = graph({ sources: [{ ...source(3, 'sacn'), label: 'FOH Desk' }, { ...source(5, 'art_net'), label: 'Backup' }] });

  it('names the sources as the side panel does, in graph order', () => {
    expect(sourceChoices(g)).toEqual([
      { id: 3, label: 'FOH Desk · sACN' },
      { id: 5, label: 'Backup · Art-Net' },
    ]);
    expect(sourceChoices(null)).toEqual([]);
  });

  it.each([
    { name: 'keeps a source that is still there', chosen: 5, sources: g.sources, want: 5 },
    { name: 'falls back to the first when the source was removed', chosen: 5, sources: g.sources.slice(0, 1), want: null },
    { name: 'keeps showing the first', chosen: null, sources: g.sources, want: null },
  ])('$name', ({ chosen, sources, want }) => {
    expect(keptChoice(sourceChoices({ ...g, sources }), chosen)).toBe(want);
  });
});
