/// <reference types="node" />
// The graph texts shared with the engine's tests (apps/bridge/fixtures/graph_text): what the view
// writes for a graph read from a saved file must be the engine's compact text of that graph.
import { readFileSync, readdirSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { graphText, prettyGraphText } from './graphText';
import { normalizeGraph } from './normalize';

const dir = new URL('../../../fixtures/graph_text/', import.meta.url);
const names = readdirSync(dir)
  .filter((file) => file.endsWith('.pretty.json'))
  .map((file) => file.slice(0, -'.pretty.json'.length))
  .sort();
const read = (file: string) => readFileSync(new URL(file, dir), 'utf8');

describe('graph texts shared with the engine', () => {
  it('has the fixtures the engine checks too', () => {
    expect(names).toEqual(expect.arrayContaining(['default', 'empty', 'show']));
  });

  it.each(names)('%s: the saved and the compact text both come out as the compact text', (name) => {
    const compact = read(`${name}.compact.json`);
    expect(graphText(normalizeGraph(JSON.parse(read(`${name}.pretty.json`))))).toBe(compact);
    expect(graphText(normalizeGraph(JSON.parse(compact)))).toBe(compact);
  });

  it.each(names)('%s: a project file the view writes is the text the engine saves', (name) => {
    const pretty = read(`${name}.pretty.json`);
    expect(prettyGraphText(normalizeGraph(JSON.parse(pretty)))).toBe(pretty);
  });
});
