// The page side of the command bridge: the one place that knows how the desktop shell is reached.
//
// What the desktop shell provides (WebKitGTK):
//
//   Commands: a script message handler named "plivon" registered with a reply, so that
//     window.webkit.messageHandlers.plivon.postMessage({ command: "<name>", args: { ... } })
//   returns a promise. The shell answers every message: on success with the command's result as
//   compact JSON text (a JavaScript string, e.g. "null", "true", "{\"running\":false}"), on failure by
//   rejecting with the error text. Unknown commands and undecodable arguments are rejected too.
//
//   Events: the shell calls the page's function window.__plivonEmit(name, payload) - with name and
//   payload passed as call arguments, never spliced into script text - where payload is the event's
//   compact JSON text. The page installs that function at load; events that arrive before it are lost
//   (the view fetches the graph at start instead of waiting for one).
//
// The mode is decided once at load: desktop when the message handler exists, browser otherwise.

export type Unsubscribe = () => void;

export interface Bridge {
  /** Calls a shell command; resolves with its result, rejects with an Error carrying the shell's text. */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Subscribes to a named shell event; throws when events cannot be received. */
  listen(event: string, handler: (payload: unknown) => void): Unsubscribe;
}

export const MESSAGE_HANDLER = 'plivon';
export const EMIT_FUNCTION = '__plivonEmit';

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

interface ShellWindow {
  webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  [EMIT_FUNCTION]?: (name: unknown, payload: unknown) => void;
}

/** The text of a rejection, whatever shape the shell or the web view gave it. */
export function errorText(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  if (typeof reason === 'string') return reason;
  if (reason !== null && typeof reason === 'object' && typeof (reason as { message?: unknown }).message === 'string') {
    return (reason as { message: string }).message;
  }
  return String(reason);
}

/** Results and payloads travel as JSON text; a value that is not text is taken as already parsed. */
function decode(value: unknown): unknown {
  return typeof value === 'string' ? JSON.parse(value) : value;
}

/** Builds the bridge over the shell's message handler and installs the event entry point. */
export function shellBridge(win: ShellWindow, handler: MessageHandler): Bridge {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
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
      let reply: unknown;
      try {
        reply = await handler.postMessage({ command, args });
      } catch (reason) {
        throw new Error(errorText(reason));
      }
      return decode(reply);
    },
    listen(event, fn) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(fn);
      return () => {
        set.delete(fn);
      };
    },
  };
}

/** The shell's bridge when the page runs inside the desktop application, else null (browser mode). */
export function detectBridge(win: unknown = globalThis): Bridge | null {
  const w = win as ShellWindow | undefined;
  const handler = w?.webkit?.messageHandlers?.[MESSAGE_HANDLER];
  return w && handler && typeof handler.postMessage === 'function' ? shellBridge(w, handler) : null;
}
