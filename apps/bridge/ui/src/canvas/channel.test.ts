import { expect, it } from 'vitest';
import { channelAt, channelTag } from './channel';

it.each([
  { f: -0.2, channel: 1 },
  { f: 0, channel: 1 },
  { f: 0.5, channel: 257 },
  { f: 0.999, channel: 512 },
  { f: 1, channel: 512 },
  { f: 1.4, channel: 512 },
])('the pointer at $f of the strip is channel $channel', ({ f, channel }) => {
  expect(channelAt(f)).toBe(channel);
});

it('the tag reads the channel and its value; a strip without a frame reads 0', () => {
  const frame = new Uint8Array(512);
  frame[511] = 200;
  expect(channelTag(frame, 1)).toBe('CH 512 · 200');
  expect(channelTag(undefined, 0)).toBe('CH 1 · 0');
});
