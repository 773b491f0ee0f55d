// Project files as the view handles them itself: names, the browser-mode check and download.

import type { RoutingGraph } from '../model/graph';
import { prettyGraphText } from '../model/graphText';

export const UNTITLED = 'untitled.plivon';
export const PROJECT_EXTENSION = '.plivon';

/** The last part of a path, whichever separator the platform used. */
export function fileName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? path;
}

/** The folder part of a path, without the trailing separator; empty for a bare name. */
export function folderName(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut > 0 ? path.slice(0, cut) : cut === 0 ? path.slice(0, 1) : '';
}

export function defaultFileName(projectPath: string | null): string {
  const name = projectPath === null ? '' : fileName(projectPath);
  return name === '' ? UNTITLED : name;
}

/** A browser download keeps .plivon and .json names and gives every other name .plivon. */
export function downloadName(name: string): string {
  const lower = name.toLowerCase();
  return lower.endsWith('.plivon') || lower.endsWith('.json') ? name : name + PROJECT_EXTENSION;
}

export type ProjectCheck = { ok: true; value: Record<string, unknown> } | { ok: false; reason: string };

/** The view's own check of a chosen file; the shell judges the graph itself. */
export function checkProjectText(text: string): ProjectCheck {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, reason: 'not valid JSON' };
  }
  const o = value as Record<string, unknown>;
  const isObject = (v: unknown) => v !== null && typeof v === 'object' && !Array.isArray(v);
  if (
    !isObject(o) ||
    typeof o.version !== 'number' ||
    !Array.isArray(o.sources) ||
    !Array.isArray(o.outputs) ||
    !Array.isArray(o.routes) ||
    !isObject(o.master)
  ) {
    return { ok: false, reason: 'not a Plivon project file' };
  }
  return { ok: true, value: o };
}

/** The file's content: the graph as the application writes project files, indented by two spaces. */
export function projectFileText(graph: RoutingGraph): string {
  return prettyGraphText(graph);
}

/** How long the temporary download address lives; the browser has taken the file by then. */
export const DOWNLOAD_URL_LIFETIME_MS = 1000;

/** Offers the graph as a download in browser mode. */
export function downloadGraph(graph: RoutingGraph, name: string, doc: Document = document): void {
  const url = URL.createObjectURL(new Blob([projectFileText(graph)], { type: 'application/json' }));
  const link = doc.createElement('a');
  link.href = url;
  link.download = name;
  link.style.display = 'none';
  doc.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
}
