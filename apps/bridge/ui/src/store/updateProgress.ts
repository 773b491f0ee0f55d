// Download progress of an update as the shell's updater reports it.

import type { UpdaterProgress } from '../backend/events';

export interface Download {
  /** Total length in bytes; 0 while unknown. */
  total: number;
  received: number;
  /** Percent shown, 0 to 100. */
  progress: number;
}

export const DOWNLOAD_START: Download = { total: 0, received: 0, progress: 0 };

const bytes = (n: unknown): number => (typeof n === 'number' && Number.isFinite(n) && n > 0 ? n : 0);

/**
 * One updater event applied. The bar stops at 99 % until the shell says the download finished, and
 * stays at 0 % while the length is unknown: a guessed percentage would be a lie.
 */
export function downloadStep(d: Download, e: UpdaterProgress): Download {
  switch (e.event) {
    case 'Started':
      return { total: bytes(e.content_length), received: 0, progress: 0 };
    case 'Progress': {
      const received = d.received + bytes(e.chunk_length);
      const progress = d.total > 0 ? Math.min(99, Math.round((received / d.total) * 100)) : 0;
      return { total: d.total, received, progress };
    }
    case 'Finished':
      return { ...d, progress: 100 };
    default:
      return d;
  }
}
