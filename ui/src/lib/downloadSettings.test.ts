import { describe, expect, it } from 'vitest';
import { concurrentDownloads, notificationsOn, storedLimit } from './downloadSettings';

describe('concurrent downloads field', () => {
  it.each([
    { name: 'the smallest', text: '1', limit: 1 },
    { name: 'the largest', text: '10', limit: 10 },
    { name: 'spaces around', text: ' 4 ', limit: 4 },
    { name: 'zero', text: '0', limit: null },
    { name: 'beyond ten', text: '11', limit: null },
    { name: 'a fraction', text: '2.5', limit: null },
    { name: 'negative', text: '-3', limit: null },
    { name: 'empty', text: '', limit: null },
    { name: 'not a number', text: 'drei', limit: null },
  ])('$name', ({ text, limit }) => {
    expect(concurrentDownloads(text)).toBe(limit);
  });

  it('reads a record of an earlier version with the defaults', () => {
    expect(storedLimit(undefined)).toBe(3);
    expect(storedLimit(7)).toBe(7);
    expect(notificationsOn(undefined)).toBe(true);
    expect(notificationsOn(false)).toBe(false);
  });
});
