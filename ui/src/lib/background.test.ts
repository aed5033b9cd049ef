import { describe, expect, it } from 'vitest';
import { closeActionSetting } from './background';

describe('the stored close action', () => {
  it.each([
    ['ask', 'ask'],
    ['tray', 'tray'],
    ['keep', 'keep'],
    ['stop', 'stop'],
    [undefined, 'ask'],
    ['Tray', 'ask'],
    ['cancel', 'ask'],
    [true, 'ask'],
  ])('reads %s as %s', (stored, expected) => {
    expect(closeActionSetting(stored)).toBe(expected);
  });
});
