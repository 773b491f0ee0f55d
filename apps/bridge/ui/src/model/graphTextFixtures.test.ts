/// <reference types="node" />
// The graph texts shared with the engine's tests (apps/bridge/fixtures/graph_text): what the view
// writes for a graph read from a saved file must be the engine's compact text of that graph.
import { readFileSync, readdirSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { graphText } from './graphText';
import { normalizeGraph } from './normalize';

const dir = new URL('../../../fixtures/graph_text/', import.meta.url);
const names = readdirSync(dir)
  .filter((file) => file.endsWith('.pretty.json'))
  .map((file) => file.slice(0, -'.pretty.json'.length))
  .sort();
const read = (file: string) => readFileSync(new URL(file, dir), 'utf8');

/**
 * The engine writes its floating-point fields (`frame_hz`, view positions) with ".0" when they are
 * whole ("frame_hz":44.0); JSON.stringify cannot, so the view writes 44. Only that spelling is
 * taken out before comparing; every other byte must match.
 */
const withoutWholeFloatSpelling = (text: string) => text.replace(/(?<=[:,[]-?\d+)\.0(?=[,\]}])/g, '');

describe('graph texts shared with the engine', () => {
  it('has the fixtures the engine checks too', () => {
    expect(names).toEqual(expect.arrayContaining(['default', 'empty', 'show']));
  });

  it.each(names)('%s: the saved and the compact text both come out as the compact text', (name) => {
    const compact = read(`${name}.compact.json`);
    const want = withoutWholeFloatSpelling(compact);
    expect(graphText(normalizeGraph(JSON.parse(read(`${name}.pretty.json`))))).toBe(want);
    expect(graphText(normalizeGraph(JSON.parse(compact)))).toBe(want);
  });

  // Fails while the view spells whole floats differently from the engine (see above); when this
  // starts to pass, drop `.fails` and the spelling allowance.
  it.fails('writes whole floats as the engine does', () => {
    const compact = read('empty.compact.json');
    expect(graphText(normalizeGraph(JSON.parse(compact)))).toBe(compact);
  });
});
