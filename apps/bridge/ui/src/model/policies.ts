// One description per merge policy: how the route inspector and the canvas name it, and how it treats
// the order of a route's inputs. The stored values are the engine's; the policy stored as "single"
// outputs one input at a time and is called "switch" on screen.

import type { MergePolicy } from './graph';

export interface PolicyTraits {
  /** The combine menu's label. */
  label: string;
  /** The policy at the end of a route's title on the canvas. */
  short: string;
  /** The line under the combine menu. */
  description: string;
  /** The order of the inputs ranks them, so the inspector lets them be reordered. */
  ranksInputs: boolean;
  /** Exactly one input is output at a time: failover by order, or the input pinned (`manual_override`). */
  oneAtATime: boolean;
  /** Older names of the policy, read as it and written back as its stored value. */
  aliases: readonly string[];
}

/** Every policy, in the order the combine menu lists them. */
export const POLICIES: Record<MergePolicy, PolicyTraits> = {
  priority: {
    label: 'priority',
    short: 'prio',
    description: 'highest-priority live input wins; equal priority merges HTP',
    ranksInputs: true,
    oneAtATime: false,
    aliases: [],
  },
  htp: {
    label: 'HTP',
    short: 'htp',
    description: 'mix — highest value per channel across all inputs',
    ranksInputs: false,
    oneAtATime: false,
    aliases: [],
  },
  ltp: {
    label: 'LTP',
    short: 'ltp',
    description: 'latest change per channel takes over',
    ranksInputs: false,
    oneAtATime: false,
    aliases: [],
  },
  single: {
    label: 'switch',
    short: 'sw',
    description: 'one source at a time (switch) — failover by order, or pin one; fades if “fade on switch” is set',
    ranksInputs: true,
    oneAtATime: true,
    aliases: ['backup', 'crossfade', 'switch'],
  },
};

export const POLICY_ORDER = Object.keys(POLICIES) as MergePolicy[];

/** A policy no engine knows (a damaged file): shown as written, with no controls of its own. */
function unknownPolicy(policy: string): PolicyTraits {
  return { label: policy, short: policy, description: '', ranksInputs: false, oneAtATime: false, aliases: [] };
}

export function policyTraits(policy: string): PolicyTraits {
  return Object.hasOwn(POLICIES, policy) ? POLICIES[policy as MergePolicy] : unknownPolicy(policy);
}

/** The stored policy an older name stands for; null when the name is no alias. */
export function policyOfAlias(name: string): MergePolicy | null {
  return POLICY_ORDER.find((p) => POLICIES[p].aliases.includes(name)) ?? null;
}
