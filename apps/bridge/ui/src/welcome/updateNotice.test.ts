import { describe, expect, it } from 'vitest';
import type { UpdateStatus } from '../store/state';
import { noticeVisible, shownNotes } from './UpdateNotice';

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

describe('release notes in the notice', () => {
  it.each([
    { name: 'short notes as they are', notes: 'Faster merge.', shown: 'Faster merge.' },
    { name: 'exactly 200 characters, uncut', notes: 'n'.repeat(200), shown: 'n'.repeat(200) },
    { name: 'longer notes cut at 200 with "…"', notes: 'n'.repeat(199) + 'XYZ', shown: 'n'.repeat(199) + 'X…' },
    { name: 'characters, not UTF-16 halves', notes: '💡'.repeat(201), shown: '💡'.repeat(200) + '…' },
  ])('$name', ({ notes, shown }) => {
    expect(shownNotes(notes)).toBe(shown);
  });
});
