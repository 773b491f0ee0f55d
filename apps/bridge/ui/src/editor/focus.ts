// Keyboard order of the editor: the inspector follows the item it shows, so Tab from a selected item
// goes to its fields rather than through every control on the canvas first.

const FOCUSABLE = 'button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), [tabindex]:not([tabindex="-1"])';

/** Moves the focus to the inspector's first control; false when it shows none. */
export function focusInspector(): boolean {
  // the inspector shows the new selection once React has drawn it
  const first = document.querySelector('.inspector')?.querySelector<HTMLElement>(FOCUSABLE);
  if (!first) return false;
  first.focus();
  return true;
}

/** Enter and Space act on a focused row or node as a click would. */
export function isActivation(key: string): boolean {
  return key === 'Enter' || key === ' ';
}
