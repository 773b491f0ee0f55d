// What every part of the store is handed: the state, the shell, and whether commands reach it.

import type { Backend } from '../backend/backend';
import type { AppState, StoreData } from './state';

export interface StoreBase {
  get: () => AppState;
  set: (patch: Partial<StoreData>) => void;
  backend: Backend;
  /** Commands reach a shell only in desktop mode outside preview. */
  live: () => boolean;
}

/** Whether a value from the shell looks like a graph (or any JSON object) at all. */
export function isJsonObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

export const ignore = () => {};
