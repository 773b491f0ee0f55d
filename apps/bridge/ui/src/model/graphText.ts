import type { RoutingGraph } from './graph';
import { sortedView } from './normalize';

/** A floating-point field as the engine writes it: a whole value keeps its ".0" (44.0, [320.0,80.0]). */
const floatText = (n: unknown): string => (Number.isInteger(n) ? `${n}.0` : JSON.stringify(n));

/** A view position; anything else a file held is written as it came, for the shell to refuse. */
const positionText = (pos: unknown): string =>
  Array.isArray(pos) ? `[${pos.map(floatText).join(',')}]` : JSON.stringify(pos);

/**
 * The compact JSON text of a graph byte for byte as the engine writes it: keys in the order held, no
 * whitespace, `view` left out when empty and its keys in byte order, the floating-point fields
 * (`frame_hz`, view positions) with ".0" when whole. The store compares graphs by this text.
 */
export function graphText(graph: RoutingGraph): string {
  const { view, ...rest } = graph;
  // A quote inside a label is written escaped, so only the graph's own key matches here.
  const text = JSON.stringify(rest).replace(/"frame_hz":(-?\d+)(?=[,}])/, '"frame_hz":$1.0');
  const sorted = sortedView(view);
  if (!sorted) return text;
  const positions = Object.entries(sorted).map(([key, pos]) => `${JSON.stringify(key)}:${positionText(pos)}`);
  return `${text.slice(0, -1)},"view":{${positions.join(',')}}}`;
}

/**
 * The text the engine saves to a project file: `graphText` indented by two spaces, a space after
 * each colon, empty arrays and objects kept on one line. Re-indenting the compact text (instead of
 * parsing it again) keeps every number spelled as the engine spells it.
 */
export function prettyGraphText(graph: RoutingGraph): string {
  const compact = graphText(graph);
  let out = '';
  let depth = 0;
  const newline = () => `\n${'  '.repeat(depth)}`;
  for (let i = 0; i < compact.length; i++) {
    const c = compact[i];
    if (c === '"') {
      // A string, escapes and all, goes out as it is.
      let end = i + 1;
      while (compact[end] !== '"') end += compact[end] === '\\' ? 2 : 1;
      out += compact.slice(i, end + 1);
      i = end;
    } else if (c === '{' || c === '[') {
      const close = c === '{' ? '}' : ']';
      if (compact[i + 1] === close) {
        out += c + close;
        i++;
      } else {
        depth++;
        out += c + newline();
      }
    } else if (c === '}' || c === ']') {
      depth--;
      out += newline() + c;
    } else if (c === ',') {
      out += `,${newline()}`;
    } else if (c === ':') {
      out += ': ';
    } else {
      out += c;
    }
  }
  return out;
}
