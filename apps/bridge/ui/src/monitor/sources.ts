// Which source the debugger shows. The engine dumps one source's slots: the one named here, or the
// first source of the graph when none is named or the named one was removed.

import { sourceProtocol } from '../canvas/texts';
import { normalizeGraph } from '../model/normalize';

export interface SourceChoice {
  id: number;
  /** As the editor's side panel names it: "FOH Desk · sACN". */
  label: string;
}

/** The sources of a graph from the shell, as the picker lists them; none when it is no graph. */
export function sourceChoices(graph: unknown): SourceChoice[] {
  if (graph === null || typeof graph !== 'object' || Array.isArray(graph)) return [];
  return normalizeGraph(graph)
    .sources.filter((s) => typeof s.id === 'number' && s.kind !== null && typeof s.kind === 'object')
    .map((s) => ({ id: s.id, label: `${s.label} · ${sourceProtocol(s)}` }));
}

/** The choice kept after the graph changed: the same source while it exists, else none (the first). */
export function keptChoice(choices: readonly SourceChoice[], chosen: number | null): number | null {
  return chosen !== null && choices.some((c) => c.id === chosen) ? chosen : null;
}
