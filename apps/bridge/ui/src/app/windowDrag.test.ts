import { describe, expect, it, vi } from 'vitest';
import { installWindowDrag, startsWindowDrag } from './windowDrag';

const element = (onStrip: boolean) => ({ hasAttribute: (name: string) => onStrip && name === 'data-window-drag' });

describe('the window drag strip', () => {
  it.each([
    { what: 'main button on the strip', button: 0, target: element(true), drags: true },
    { what: 'main button on the wordmark inside the strip', button: 0, target: element(false), drags: false },
    { what: 'right button on the strip', button: 2, target: element(true), drags: false },
    { what: 'a press without a target', button: 0, target: null, drags: false },
  ])('$what: drag $drags', ({ button, target, drags }) => {
    expect(startsWindowDrag({ button, target: target as unknown as EventTarget | null })).toBe(drags);
  });

  it('asks the shell once per press on the strip and keeps the press from selecting text', () => {
    const listeners: ((e: MouseEvent) => void)[] = [];
    const win = {
      addEventListener: (_: string, fn: (e: MouseEvent) => void) => listeners.push(fn),
      removeEventListener: vi.fn(),
    } as unknown as Window;
    const startDrag = vi.fn(() => Promise.resolve(null));
    installWindowDrag(startDrag, win);
    const preventDefault = vi.fn();
    listeners[0]!({ button: 0, target: element(true), preventDefault } as unknown as MouseEvent);
    listeners[0]!({ button: 0, target: element(false), preventDefault } as unknown as MouseEvent);
    expect(startDrag).toHaveBeenCalledTimes(1);
    expect(preventDefault).toHaveBeenCalledTimes(1);
  });
});
