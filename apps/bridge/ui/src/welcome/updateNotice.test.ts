import { describe, expect, it } from 'vitest';
import type { UpdateStatus } from '../store/state';
import { noticeVisible } from './UpdateNotice';

describe('when the update notice shows', () => {
  const statuses: UpdateStatus[] = ['idle', 'checking', 'available', 'downloading', 'ready', 'uptodate', 'error'];
  it.each(statuses.map((status) => ({ status })))('$status', ({ status }) => {
    const shown = (manual: boolean) => noticeVisible({ status, progress: 0, manual });
    // an automatic check stays silent unless it found something
    expect({ automatic: shown(false), manual: shown(true) }).toEqual({
      automatic: ['available', 'downloading', 'ready'].includes(status),
      manual: status !== 'idle',
    });
  });
});
