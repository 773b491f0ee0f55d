// A stand-in desktop shell for browser tests: the page gets the "plivon" message handler before its
// own scripts run, commands are answered from a table (as compact JSON text, like the real shell) and
// recorded, and events are delivered through the page's event entry point.

import type { Browser, Page } from 'playwright-core';

export interface ShellAnswers {
  /** Results by command name; a command not listed answers null. */
  answers?: Record<string, unknown>;
  /** Error texts by command name. */
  failures?: Record<string, string>;
  /** Commands that never answer (a download still running). */
  pending?: string[];
}

export async function openDesktopPage(browser: Browser, url: string, shell: ShellAnswers, size = { width: 1280, height: 840 }) {
  const context = await browser.newContext({ viewport: size });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (err) => errors.push(err.message));
  await page.addInitScript(({ answers, failures, pending }) => {
    const calls: unknown[] = [];
    (window as unknown as { __shellCalls: unknown[] }).__shellCalls = calls;
    (window as unknown as { webkit: unknown }).webkit = {
      messageHandlers: {
        plivon: {
          postMessage: async ({ command, argsJson }: { command: string; argsJson: string }) => {
            const message = { command, args: JSON.parse(argsJson) };
            calls.push(message);
            if (pending.includes(message.command)) return new Promise(() => {});
            if (message.command in failures) throw failures[message.command];
            return JSON.stringify(message.command in answers ? answers[message.command] : null);
          },
        },
      },
    };
  }, { answers: shell.answers ?? {}, failures: shell.failures ?? {}, pending: shell.pending ?? [] });
  await page.goto(url);
  return { page, errors };
}

/** Delivers a shell event to the page, payload as compact JSON text. */
export async function emit(page: Page, name: string, payload: unknown): Promise<void> {
  await page.evaluate(([n, p]) => (window as unknown as { __plivonEmit: (n: string, p: string) => void }).__plivonEmit(n, p), [
    name,
    JSON.stringify(payload),
  ] as const);
}

export async function shellCalls(page: Page): Promise<{ command: string; args: Record<string, unknown> }[]> {
  return page.evaluate(() => (window as unknown as { __shellCalls: { command: string; args: Record<string, unknown> }[] }).__shellCalls);
}

/** A small graph the fake shell hands out as its current one. */
export const SHELL_GRAPH = {
  version: 2,
  sources: [],
  outputs: [],
  routes: [],
  master: { level: 255, blackout: false, fade_ms: 0 },
  frame_hz: 44.0,
};
