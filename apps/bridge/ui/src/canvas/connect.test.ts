import { describe, expect, it } from 'vitest';
import { graph, mirror, output, route, source } from '../testing/graphs';
import { interpretConnection } from './connect';

const g = graph({
  sources: [source(1, 'art_net', [[0, 0], [3, 3]])],
  outputs: [output(1), output(2)],
  routes: [route(7, 1, 4, [[1, 0]], [mirror(2, 9)])],
});

describe('a dropped connection', () => {
  it.each([
    { name: 'route out to an output universe adds a mirror', c: ['m7', 'out', 'o2', 'u9'], want: { action: 'addRouteOutput', routeId: 7, outputId: 2 } },
    { name: 'route out to "map here" adds a mirror', c: ['m7', 'out', 'o1', 'new'], want: { action: 'addRouteOutput', routeId: 7, outputId: 1 } },
    { name: 'source slot to a route input adds the input', c: ['s1', 'u3', 'm7', 'in0'], want: { action: 'addRouteInput', routeId: 7, sourceId: 1, local: 3 } },
    { name: 'source slot to "map here" creates a route', c: ['s1', 'u3', 'o2', 'new'], want: { action: 'addRouteFull', sourceId: 1, local: 3, outputId: 2 } },
    { name: 'source slot to a primary universe joins that route', c: ['s1', 'u3', 'o1', 'u4'], want: { action: 'addRouteInput', routeId: 7, sourceId: 1, local: 3 } },
    { name: 'source slot to a universe only a mirror uses creates a route', c: ['s1', 'u3', 'o2', 'u9'], want: { action: 'addRouteFull', sourceId: 1, local: 3, outputId: 2 } },
    { name: 'a drag begun at the route input reads the same', c: ['m7', 'in0', 's1', 'u3'], want: { action: 'addRouteInput', routeId: 7, sourceId: 1, local: 3 } },
    { name: 'source slot to route out means nothing', c: ['s1', 'u3', 'm7', 'out'], want: null },
    { name: 'route to route means nothing', c: ['m7', 'out', 'm7', 'in0'], want: null },
    { name: 'output to output means nothing', c: ['o1', 'u4', 'o2', 'new'], want: null },
    { name: 'an unknown node key means nothing', c: ['x1', 'u3', 'o2', 'new'], want: null },
  ])('$name', ({ c, want }) => {
    const [sourceNode, sourceHandle, target, targetHandle] = c as [string, string, string, string];
    expect(interpretConnection(g, { source: sourceNode, sourceHandle, target, targetHandle })).toEqual(want);
  });
});
