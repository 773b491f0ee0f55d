import { describe, expect, it } from 'vitest';
import { isRemoval, shortcutFor, type KeyPress } from './shortcuts';
import { projectName, shortcutText } from './texts';
import { isIpv4 } from './ipv4';

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({ key, ctrlKey: true, metaKey: false, shiftKey: false, repeat: false, ...mods });

describe('window shortcuts', () => {
  it.each([
    { name: 'Ctrl+Z undoes', e: press('z'), inText: false, action: 'undo', suppress: true },
    { name: 'Ctrl+Shift+Z redoes', e: press('Z', { shiftKey: true }), inText: false, action: 'redo', suppress: true },
    { name: 'Ctrl+Y redoes', e: press('y'), inText: false, action: 'redo', suppress: true },
    { name: 'Cmd+S saves', e: press('s', { ctrlKey: false, metaKey: true }), inText: false, action: 'save', suppress: true },
    { name: 'Ctrl+Shift+S saves as', e: press('S', { shiftKey: true }), inText: false, action: 'saveAs', suppress: true },
    { name: 'Ctrl+O opens', e: press('o'), inText: true, action: 'open', suppress: true },
    { name: 'Ctrl+N makes a new project', e: press('n'), inText: false, action: 'new', suppress: true },
    { name: 'Ctrl+Z in a text field is the field\'s own undo', e: press('z'), inText: true, action: null, suppress: false },
    { name: 'Ctrl+Y in a text field is the field\'s own redo', e: press('y'), inText: true, action: null, suppress: false },
    { name: 'a held-down Ctrl+S is swallowed', e: press('s', { repeat: true }), inText: false, action: null, suppress: true },
    { name: 'Z without Ctrl is typing', e: press('z', { ctrlKey: false }), inText: false, action: null, suppress: false },
    { name: 'Ctrl+C is the browser\'s', e: press('c'), inText: false, action: null, suppress: false },
  ])('$name', ({ e, inText, action, suppress }) => {
    expect(shortcutFor(e, inText)).toEqual({ action, suppress });
  });
});

describe('removing the selected item by key', () => {
  it.each([
    { name: 'Delete', e: press('Delete', { ctrlKey: false }), inText: false, removes: true },
    { name: 'Backspace', e: press('Backspace', { ctrlKey: false }), inText: false, removes: true },
    { name: 'Backspace in a text field deletes text', e: press('Backspace', { ctrlKey: false }), inText: true, removes: false },
    { name: 'Delete in a text field deletes text', e: press('Delete', { ctrlKey: false }), inText: true, removes: false },
    { name: 'Ctrl+Backspace is the browser\'s', e: press('Backspace'), inText: false, removes: false },
    { name: 'Alt+Delete is the browser\'s', e: press('Delete', { ctrlKey: false, altKey: true }), inText: false, removes: false },
    { name: 'another key', e: press('x', { ctrlKey: false }), inText: false, removes: false },
  ])('$name', ({ e, inText, removes }) => {
    expect(isRemoval(e, inText)).toBe(removes);
  });
});

describe('toolbar texts', () => {
  it.each([
    { platform: 'MacIntel', key: 'S', shift: false, text: '⌘S' },
    { platform: 'iPad', key: 'S', shift: true, text: '⇧⌘S' },
    { platform: 'Linux x86_64', key: 'Z', shift: false, text: 'Ctrl+Z' },
    { platform: 'Linux x86_64', key: 'S', shift: true, text: 'Ctrl+Shift+S' },
  ])('$platform shows $text', ({ platform, key, shift, text }) => {
    expect(shortcutText(platform, key, shift)).toBe(text);
  });

  it.each([
    { path: null, name: 'Untitled' },
    { path: '/home/tech/shows/gala.plivon', name: 'gala.plivon' },
    { path: 'C:\\shows\\gala.json', name: 'gala.json' },
    { path: 'browser-name.plivon', name: 'browser-name.plivon' },
  ])('the project $path is called $name', ({ path, name }) => {
    expect(projectName(path)).toBe(name);
  });
});

describe('unicast address entry', () => {
  it.each([
    { text: '192.168.1.20', ok: true },
    { text: '10.0.0.0', ok: true },
    { text: '255.255.255.255', ok: true },
    { text: '10.0.0.', ok: false },
    { text: '10.0.0', ok: false },
    { text: '256.1.1.1', ok: false },
    { text: '01.2.3.4', ok: false },
    { text: '1.2.3.4.5', ok: false },
    { text: '', ok: false },
  ])('"$text" complete: $ok', ({ text, ok }) => {
    expect(isIpv4(text)).toBe(ok);
  });
});
