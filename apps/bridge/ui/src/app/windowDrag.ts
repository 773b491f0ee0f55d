// The 30-unit strip at the top of the welcome screen and the editor moves the window. WebKitGTK knows
// no draggable page regions, so a press on the strip itself (not on the wordmark or a control inside
// it) asks the shell to start a move drag of the window.

export const WINDOW_DRAG_ATTRIBUTE = 'data-window-drag';

export interface PressLike {
  button: number;
  target: EventTarget | null;
}

/** Whether a press starts a window drag: the main button, on a strip itself rather than a child. */
export function startsWindowDrag(e: PressLike): boolean {
  if (e.button !== 0) return false;
  const target = e.target as { hasAttribute?: (name: string) => boolean } | null;
  return typeof target?.hasAttribute === 'function' && target.hasAttribute(WINDOW_DRAG_ATTRIBUTE);
}

/** Listens for the whole life of the page; returns the remover. */
export function installWindowDrag(startDrag: () => Promise<unknown>, target: Window = window): () => void {
  const onPress = (e: MouseEvent) => {
    if (!startsWindowDrag(e)) return;
    e.preventDefault();
    startDrag().catch(() => {});
  };
  target.addEventListener('mousedown', onPress);
  return () => target.removeEventListener('mousedown', onPress);
}
