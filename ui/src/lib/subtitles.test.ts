import { describe, expect, it } from 'vitest';
import { languageChoices, offeredSubtitlesText, subtitleChoice } from './subtitles';

describe('languageChoices', () => {
  it('puts the defaults first and adds what the video offers once', () => {
    expect(languageChoices(['en', 'ja', 'xx-Test']).map((option) => option.value)).toEqual([
      'zh-Hans',
      'zh-Hant',
      'en',
      'ja',
      'xx-Test',
    ]);
    expect(languageChoices(undefined)[0]).toEqual({ label: '简体中文 (zh-Hans)', value: 'zh-Hans' });
    expect(languageChoices(['xx-Test']).at(-1)).toEqual({ label: 'xx-Test', value: 'xx-Test' });
  });
});

describe('subtitleChoice', () => {
  it.each([
    { mode: 'off', languages: ['en'], auto: true, choice: undefined },
    { mode: 'files', languages: [], auto: false, choice: undefined },
    { mode: 'files', languages: ['en'], auto: false, choice: { languages: ['en'], embed: false, auto: false } },
    { mode: 'embed', languages: ['zh-Hans', 'en'], auto: true, choice: { languages: ['zh-Hans', 'en'], embed: true, auto: true } },
  ] as const)('$mode with $languages', ({ mode, languages, auto, choice }) => {
    expect(subtitleChoice(mode, [...languages], auto)).toEqual(choice);
  });
});

describe('offeredSubtitlesText', () => {
  it.each([
    { offered: [], text: '无字幕' },
    { offered: ['zh-Hans', 'en', 'xx'], text: '简体中文、英语、xx' },
  ])('$offered', ({ offered, text }) => {
    expect(offeredSubtitlesText(offered)).toBe(text);
  });
});
