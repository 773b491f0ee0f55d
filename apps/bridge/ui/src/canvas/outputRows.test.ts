import { describe, expect, it } from 'vitest';
import type { Route } from '../model/graph';
import { firstTargetArming, outputRows } from './outputRows';

type Target = [output: number, universe: number, on: boolean];
const route = ([output, out_universe, output_enabled]: Target, ...mirrors: Target[]) =>
  ({ output, out_universe, output_enabled, mirrors: mirrors.map(([o, u, enabled]) => ({ output: o, out_universe: u, enabled })) }) as Route;

describe('output rows', () => {
  it.each<[string, Route[], boolean]>([
    ['no route sends on the universe: armed', [route([2, 1, false])], true],
    ['the only route muted there', [route([1, 1, false])], false],
    ['the first route in list order decides', [route([1, 1, false]), route([1, 1, true])], false],
    ['a primary decides before its own mirrors', [route([1, 1, true], [1, 1, false])], true],
    ['an earlier route\'s mirror decides before a later primary', [route([2, 4, true], [1, 1, false]), route([1, 1, true])], false],
  ])('%s', (_, routes, armed) => {
    expect(outputRows(firstTargetArming(routes), 1, [1])).toEqual([{ universe: 1, armed }]);
  });
});
