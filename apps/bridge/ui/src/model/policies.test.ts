import { describe, expect, it } from 'vitest';
import { graph, output, route, source } from '../testing/graphs';
import { graphText } from './graphText';
import { normalizeGraph } from './normalize';
import { POLICIES, POLICY_ORDER, policyOfAlias, policyTraits } from './policies';

describe('merge policies', () => {
  it('are listed in menu order with their labels, short forms and what they do with input order', () => {
    expect(POLICY_ORDER.map((p) => [p, POLICIES[p].label, POLICIES[p].short, POLICIES[p].ranksInputs, POLICIES[p].oneAtATime])).toEqual([
      ['priority', 'priority', 'prio', true, false],
      ['htp', 'HTP', 'htp', false, false],
      ['ltp', 'LTP', 'ltp', false, false],
      ['single', 'switch', 'sw', true, true],
    ]);
  });

  it.each([
    { name: 'backup', policy: 'single' },
    { name: 'crossfade', policy: 'single' },
    { name: 'switch', policy: 'single' },
    { name: 'Backup', policy: null },
    { name: 'single', policy: null },
    { name: 'toString', policy: null },
  ])('the name $name stands for $policy', ({ name, policy }) => {
    expect(policyOfAlias(name)).toBe(policy);
  });

  it.each([
    { read: 'switch', written: 'single' },
    { read: 'htp', written: 'htp' },
    // names of object members are no aliases: the policy is carried for the shell to refuse
    { read: 'toString', written: 'toString' },
    { read: 'constructor', written: 'constructor' },
  ])('a route read with policy $read is written with $written', ({ read, written }) => {
    const g = JSON.parse(graphText(graph({ sources: [source(1, 'art_net')], outputs: [output(1)], routes: [route(1, 1, 0)] })));
    g.routes[0].policy = read;
    expect(JSON.parse(graphText(normalizeGraph(g))).routes[0].policy).toBe(written);
  });

  it('a policy no engine knows is shown as written, without the controls of ranked or switched inputs', () => {
    expect(policyTraits('toString')).toEqual({ label: 'toString', short: 'toString', description: '', ranksInputs: false, oneAtATime: false, aliases: [] });
  });
});
