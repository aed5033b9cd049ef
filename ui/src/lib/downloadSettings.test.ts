import { describe, expect, it } from 'vitest';
import { concurrentDownloads, notificationsOn, steppedLimit, storedLimit } from './downloadSettings';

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

  it.each([
    { name: 'up from the text', text: '4', step: 1, limit: 5 },
    { name: 'down from the text', text: '4', step: -1, limit: 3 },
    { name: 'not above ten', text: '10', step: 1, limit: 10 },
    { name: 'not below one', text: '1', step: -1, limit: 1 },
    { name: 'from the stored limit when the text is refused', text: '11', step: 1, limit: 4 },
    { name: 'from the stored limit when the text is empty', text: '', step: -1, limit: 2 },
  ] as const)('steps $name', ({ text, step, limit }) => {
    expect(steppedLimit(text, step, 3)).toBe(limit);
  });
});
