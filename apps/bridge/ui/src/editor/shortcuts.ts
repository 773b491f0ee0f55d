// Window-wide keyboard shortcuts. Z and Y stay with a text field that has the focus (it keeps its own
// undo), except in the inspector's fields (marked data-undo="graph"): these take back typing they
// still hold themselves and otherwise leave the key to the graph's undo, since the web view's own
// text undo cannot be relied on there. A key a field already handled is left alone. Held-down keys do
// not repeat an action; the browser's own meaning of these keys is suppressed.
// Delete and Backspace remove the selected item in the editor, except while text is being typed.

import type { AppStore } from '../store/store';

export type ShortcutAction = 'undo' | 'redo' | 'save' | 'saveAs' | 'open' | 'new';

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey?: boolean;
  repeat: boolean;
}

/** Whether a key press asks to remove the selected item: Delete or Backspace alone, outside text. */
export function isRemoval(e: KeyPress, inText: boolean): boolean {
  return (e.key === 'Delete' || e.key === 'Backspace') && !e.ctrlKey && !e.metaKey && !e.altKey && !inText;
}

/** Removes the selected source, output or route (one undo entry); false when there is none. */
export function removeSelected(store: AppStore): boolean {
  const s = store.getState();
  const { kind, id } = s.selection;
  if (s.screen !== 'editor' || id === null || !s.graph) return false;
  if (kind === 'source' && s.graph.sources.some((x) => x.id === id)) s.removeSource(id);
  else if (kind === 'output' && s.graph.outputs.some((x) => x.id === id)) s.removeOutput(id);
  else if (kind === 'route' && s.graph.routes.some((x) => x.id === id)) s.removeRoute(id);
  else return false;
  return true;
}

/** What a key press does: the action (or none) and whether the browser must not react to it. */
export function shortcutFor(e: KeyPress, inText: boolean): { action: ShortcutAction | null; suppress: boolean } {
  if (!e.ctrlKey && !e.metaKey) return { action: null, suppress: false };
  const key = e.key.toLowerCase();
  if (!['z', 'y', 's', 'o', 'n'].includes(key)) return { action: null, suppress: false };
  if ((key === 'z' || key === 'y') && inText) return { action: null, suppress: false };
  if (e.repeat) return { action: null, suppress: true };
  const action: ShortcutAction =
    key === 'z' ? (e.shiftKey ? 'redo' : 'undo') : key === 'y' ? 'redo' : key === 's' ? (e.shiftKey ? 'saveAs' : 'save') : key === 'o' ? 'open' : 'new';
  return { action, suppress: true };
}

export function isTextTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement) return true;
  if (target instanceof HTMLInputElement) {
    return !['checkbox', 'radio', 'button', 'submit', 'range', 'color', 'file'].includes(target.type);
  }
  return false;
}

/** A text field whose Z and Y are its own: any but the inspector's fields. */
export function keepsOwnUndo(target: EventTarget | null): boolean {
  return isTextTarget(target) && !(target as HTMLElement).closest('[data-undo="graph"]');
}

/** Listens on the window for the whole life of the page; returns the remover. */
export function installShortcuts(store: AppStore, target: Window = window): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (e.defaultPrevented) return;
    if (isRemoval(e, isTextTarget(e.target))) {
      if (removeSelected(store)) e.preventDefault();
      return;
    }
    const { action, suppress } = shortcutFor(e, keepsOwnUndo(e.target));
    if (suppress) e.preventDefault();
    if (!action) return;
    const s = store.getState();
    const run: Record<ShortcutAction, () => unknown> = {
      undo: s.undo,
      redo: s.redo,
      save: s.saveProjectFile,
      saveAs: s.saveProjectAsFile,
      open: s.openProject,
      new: s.newProject,
    };
    void run[action]();
  };
  target.addEventListener('keydown', onKey);
  return () => target.removeEventListener('keydown', onKey);
}
