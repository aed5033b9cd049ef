import { describe, expect, it } from 'vitest';
import { choiceAfterPick } from './choices';

describe('a pick in a list of several', () => {
  const options = ['zh-Hans', 'zh-Hant', 'en', 'ja'].map((value) => ({ label: value, value }));
  it.each([
    { name: 'an added value takes its place in the options', before: ['en'], after: ['en', 'zh-Hans'], chosen: ['zh-Hans', 'en'] },
    { name: 'a removed value leaves the order as it was', before: ['ja', 'en'], after: ['ja'], chosen: ['ja'] },
    { name: 'an added value drops those no option offers', before: ['fr', 'en'], after: ['fr', 'en', 'ja'], chosen: ['en', 'ja'] },
    { name: 'a removed value keeps those no option offers', before: ['fr', 'en'], after: ['fr'], chosen: ['fr'] },
    { name: 'the last one removed', before: ['en'], after: [], chosen: [] },
  ])('$name', ({ before, after, chosen }) => {
    expect(choiceAfterPick(options, before, after)).toEqual(chosen);
  });
});
