import { describe, expect, it, vi } from 'vitest';
import { createBackend, NO_SHELL } from './backend';
import { EMIT_FUNCTION, LISTEN_COMMAND, detectShellChannel } from './shellChannel';

/** A window as the desktop shell prepares it, answering with `reply`. */
function shellWindow(reply: (message: { command: string; argsJson: string }) => Promise<unknown>) {
  const postMessage = vi.fn(reply);
  const win: Record<string, unknown> = { webkit: { messageHandlers: { plivon: { postMessage } } } };
  return { win, postMessage, emit: (name: unknown, payload: unknown) => (win[EMIT_FUNCTION] as (n: unknown, p: unknown) => void)(name, payload) };
}

describe('the channel to the shell', () => {
  it.each([
    { name: 'no webkit at all', win: {} },
    { name: 'another message handler', win: { webkit: { messageHandlers: { other: { postMessage: () => Promise.resolve() } } } } },
  ])('is absent with $name (browser mode)', ({ win }) => {
    expect(detectShellChannel(win)).toBeNull();
    expect(createBackend(detectShellChannel(win)).desktop).toBe(false);
  });

  it('sends the command with its named arguments as JSON text and reads the JSON result', async () => {
    const { win, postMessage } = shellWindow(async () => '{"running":true}');
    const backend = createBackend(detectShellChannel(win));
    expect(backend.desktop).toBe(true);
    await expect(backend.getEngineStatus()).resolves.toEqual({ running: true });
    await backend.setRouteDmx([3, 4]);
    await backend.saveProjectAs('untitled.plivon');
    expect(postMessage.mock.calls.map(([m]) => m)).toEqual([
      { command: 'get_engine_status', argsJson: '{}' },
      { command: 'set_route_dmx', argsJson: '{"routes":[3,4]}' },
      { command: 'save_project_as', argsJson: '{"defaultName":"untitled.plivon"}' },
    ]);
  });

  it('refuses arguments that cannot be JSON without calling the shell', async () => {
    const { win, postMessage } = shellWindow(async () => 'null');
    const looped: Record<string, unknown> = {};
    looped.self = looped;
    await expect(detectShellChannel(win)!.invoke('set_dirty', looped)).rejects.toThrow(/^invalid args for command `set_dirty`: /);
    expect(postMessage).not.toHaveBeenCalled();
  });

  it.each([
    { name: 'an Error', reason: new Error('No input interface selected') },
    { name: 'a bare text', reason: 'No input interface selected' },
    { name: 'an error-like object', reason: { message: 'No input interface selected' } },
  ])('fails with the shell\'s text when it rejects with $name', async ({ reason }) => {
    const { win } = shellWindow(() => Promise.reject(reason));
    await expect(createBackend(detectShellChannel(win)).startBridge()).rejects.toThrow(/^No input interface selected$/);
  });

  it.each([
    { name: 'JSON text of a string', reply: '"untitled.plivon"', result: 'untitled.plivon' },
    { name: 'JSON text of null', reply: 'null', result: null },
  ])('reads a result given as $name', async ({ reply, result }) => {
    const { win } = shellWindow(async () => reply);
    await expect(detectShellChannel(win)!.invoke('save_project_as')).resolves.toEqual(result);
  });

  it.each([
    { name: 'a value that is not text', reply: { running: true }, text: /^unreadable answer to get_engine_status: the shell answered with object instead of JSON text$/ },
    { name: 'text that is not JSON', reply: 'untitled.plivon', text: /^unreadable answer to get_engine_status: / },
  ])('refuses $name as a result', async ({ reply, text }) => {
    const { win } = shellWindow(async () => reply);
    await expect(detectShellChannel(win)!.invoke('get_engine_status')).rejects.toThrow(text);
  });

  it('delivers events by name with the payload parsed, and stops after unsubscribing', () => {
    const { win, emit } = shellWindow(async () => 'null');
    const backend = createBackend(detectShellChannel(win));
    const seen: unknown[] = [];
    const off = backend.listen('route:levels', (p) => seen.push(p));
    emit('route:levels', '[{"id":1,"out_universe":0,"active_chans":3,"max_level":9}]');
    emit('bridge:stats', '{}');
    emit('route:levels', 'not json');
    emit('route:levels', [{ id: 2 }]);
    off();
    emit('route:levels', '[]');
    expect(seen).toEqual([[{ id: 1, out_universe: 0, active_chans: 3, max_level: 9 }]]);
  });

  it('names the events it listens to each time that set changes, and a refusal changes nothing', async () => {
    const { win, postMessage, emit } = shellWindow(async ({ command }) => {
      if (command === LISTEN_COMMAND) throw new Error('unknown command `listen_events`');
      return 'null';
    });
    const backend = createBackend(detectShellChannel(win));
    const named = () => postMessage.mock.calls.map(([m]) => m).filter((m) => m.command === LISTEN_COMMAND).map((m) => JSON.parse(m.argsJson).events);
    const seen: unknown[] = [];
    const levelsA = backend.listen('route:levels', (p) => seen.push(p));
    const levelsB = backend.listen('route:levels', () => {}); // already named: no message
    const dmx = backend.listen('bridge:dmx', () => {});
    levelsA();
    expect(named()).toEqual([['route:levels'], ['route:levels', 'bridge:dmx']]);
    levelsB();
    dmx();
    expect(named()).toEqual([['route:levels'], ['route:levels', 'bridge:dmx'], ['bridge:dmx'], []]);
    levelsA(); // a second call of the same unsubscribe names nothing anew
    expect(named()).toHaveLength(4);
    backend.listen('route:levels', (p) => seen.push(p));
    await Promise.resolve();
    emit('route:levels', '[]');
    expect(seen).toEqual([[]]);
  });

  it('keeps delivering to other handlers when one throws', () => {
    const { win, emit } = shellWindow(async () => 'null');
    const backend = createBackend(detectShellChannel(win));
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const seen: unknown[] = [];
    backend.listen('graph:changed', () => {
      throw new Error('boom');
    });
    backend.listen('graph:changed', (p) => seen.push(p));
    emit('graph:changed', '{"version":2}');
    expect(seen).toEqual([{ version: 2 }]);
    error.mockRestore();
  });

  it('without the shell every command fails and events cannot be followed', async () => {
    const backend = createBackend(null);
    await expect(backend.getRoutingGraph()).rejects.toThrow(NO_SHELL);
    expect(() => backend.listen('graph:changed', () => {})).toThrow(NO_SHELL);
  });
});
