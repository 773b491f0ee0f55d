// The page's end of the message channel to the desktop shell: the one place that knows how the shell
// is reached.
//
// What the desktop shell provides (WebKitGTK, apps/bridge/shell/src/desktop):
//
//   The page is served by the application itself at plivon://app/index.html (the debugger window:
//   index.html#debugger), under a content security policy that allows scripts only from the
//   application's own files: no inline scripts, no eval.
//
//   Commands: a script message handler named "plivon" registered with a reply, so that
//     window.webkit.messageHandlers.plivon.postMessage({ command: "<name>", argsJson: "{...}" })
//   returns a promise. The arguments go as JSON text: WebKit copies a string across at once, where
//   an object (a whole show's graph) is serialized member by member, at 256 routes for a tenth of a
//   second of the page's main thread. The shell also reads an object `args` in place of `argsJson`.
//   The shell answers every message, also unknown commands and malformed messages: on success the
//   promise resolves with the command's result as compact JSON text - always a JavaScript string,
//   e.g. "null", "true", "{\"running\":false}" - and on failure it rejects with an Error whose
//   message is the error text. Commands that wait for a dialog or the network
//   (confirm_discard, open_project, save_project_as, the updater's) run off the shell's main thread and
//   answer when done; the others answer at once. One command is the window's own: "start_window_drag"
//   (no arguments) starts moving the window with the pointer, for the view's top strip.
//
//   Events: the shell calls the page's function window.__plivonEmit(name, payload) through
//   webkit_web_view_call_async_javascript_function, with name and payload passed as call arguments,
//   never spliced into script text; payload is always the event's compact JSON text. Every open
//   window receives the events, in the order the shell sent them. The page installs that function
//   at load; events that arrive before it are lost (the view fetches the graph at start instead of
//   waiting for one). The page names the events it listens to with the window's own command
//   "listen_events" ({events: [names]}, sent whenever that set changes): frames, levels and DMX
//   blocks then reach only the windows that listen to them. Every other event reaches every window.
//
// The mode is decided once at load: desktop when the message handler exists, browser otherwise.

import { errorText } from './errorText';

export type Unsubscribe = () => void;

export interface ShellChannel {
  /** Calls a shell command; resolves with its result, rejects with an Error carrying the shell's text. */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Subscribes to a named shell event; throws when events cannot be received. */
  listen(event: string, handler: (payload: unknown) => void): Unsubscribe;
}

export const MESSAGE_HANDLER = 'plivon';
export const EMIT_FUNCTION = '__plivonEmit';
export const LISTEN_COMMAND = 'listen_events';

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

interface ShellWindow {
  webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  [EMIT_FUNCTION]?: (name: unknown, payload: unknown) => void;
}

/**
 * Results and payloads always travel as JSON text. Anything else breaks the contract and is refused
 * rather than guessed at: a string result must never be mistaken for an already-parsed value.
 */
function decode(value: unknown): unknown {
  if (typeof value !== 'string') throw new Error(`the shell answered with ${typeof value} instead of JSON text`);
  return JSON.parse(value);
}

/** Opens the channel over the shell's message handler and installs the event entry point. */
export function openShellChannel(win: ShellWindow, handler: MessageHandler): ShellChannel {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  // A 22 KB DMX block 25 times a second costs a page that shows none of it a call each time.
  const nameListened = () => {
    const events = [...listeners].filter(([, set]) => set.size > 0).map(([name]) => name);
    // Refused (a shell without the command): it goes on sending everything, which is only slower.
    handler.postMessage({ command: LISTEN_COMMAND, argsJson: JSON.stringify({ events }) }).catch(() => {});
  };
  win[EMIT_FUNCTION] = (name, payload) => {
    const set = typeof name === 'string' ? listeners.get(name) : undefined;
    if (!set || set.size === 0) return;
    let value: unknown;
    try {
      value = decode(payload);
    } catch {
      return; // a malformed payload loses only this event
    }
    for (const fn of [...set]) {
      try {
        fn(value);
      } catch (err) {
        console.error('[Plivon] event handler failed:', name, err);
      }
    }
  };
  return {
    async invoke(command, args = {}) {
      let argsJson: string;
      try {
        argsJson = JSON.stringify(args);
      } catch (err) {
        throw new Error(`invalid args for command \`${command}\`: ${errorText(err)}`);
      }
      let reply: unknown;
      try {
        reply = await handler.postMessage({ command, argsJson });
      } catch (reason) {
        throw new Error(errorText(reason));
      }
      try {
        return decode(reply);
      } catch (err) {
        throw new Error(`unreadable answer to ${command}: ${errorText(err)}`);
      }
    },
    listen(event, fn) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      const first = set.size === 0;
      set.add(fn);
      if (first) nameListened();
      return () => {
        if (set.delete(fn) && set.size === 0) nameListened();
      };
    },
  };
}

/** The channel to the shell when the page runs inside the desktop application, else null (browser mode). */
export function detectShellChannel(win: unknown = globalThis): ShellChannel | null {
  const w = win as ShellWindow | undefined;
  const handler = w?.webkit?.messageHandlers?.[MESSAGE_HANDLER];
  return w && handler && typeof handler.postMessage === 'function' ? openShellChannel(w, handler) : null;
}
