// Whether each universe row of an output node is armed: the first target sending on it decides, in
// route order, a route's primary target before its mirrors; a universe no route sends on is armed.

import type { Route } from '../model/graph';
import type { OutputUniverseRow } from './nodeData';

/** Per "output:universe", the armed flag of the first target on it. */
export function firstTargetArming(routes: readonly Route[]): Map<string, boolean> {
  const armed = new Map<string, boolean>();
  const take = (output: number, universe: number, on: boolean) => {
    const key = `${output}:${universe}`;
    if (!armed.has(key)) armed.set(key, on);
  };
  for (const r of routes) {
    take(r.output, r.out_universe, r.output_enabled);
    for (const m of r.mirrors) take(m.output, m.out_universe, m.enabled);
  }
  return armed;
}

export function outputRows(arming: ReadonlyMap<string, boolean>, outputId: number, universes: readonly number[]): OutputUniverseRow[] {
  return universes.map((universe) => ({ universe, armed: arming.get(`${outputId}:${universe}`) ?? true }));
}
