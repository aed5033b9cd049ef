import { describe, expect, it } from 'vitest';
import { languageSetting, resolveLanguage } from './language';

describe('the language shown', () => {
  it.each([
    { name: 'a Chinese system', setting: 'system', system: ['zh-CN', 'en-US'], shown: 'zh-CN' },
    { name: 'Chinese of another region or script', setting: 'system', system: ['zh-Hant-TW'], shown: 'zh-CN' },
    { name: 'Chinese after another language', setting: 'system', system: ['ja-JP', 'zh_CN'], shown: 'zh-CN' },
    { name: 'a bare zh', setting: 'system', system: ['zh'], shown: 'zh-CN' },
    { name: 'an English system', setting: 'system', system: ['en-US'], shown: 'en' },
    { name: 'any other language is English', setting: 'system', system: ['de-DE', 'fr'], shown: 'en' },
    { name: 'a language whose code starts like Chinese is not', setting: 'system', system: ['zha'], shown: 'en' },
    { name: 'a system that names none', setting: 'system', system: [], shown: 'en' },
    { name: 'English chosen on a Chinese system', setting: 'en', system: ['zh-CN'], shown: 'en' },
    { name: 'Chinese chosen on an English system', setting: 'zh-CN', system: ['en-US'], shown: 'zh-CN' },
    { name: 'a value of a later version follows the system', setting: 'fr', system: ['zh-CN'], shown: 'zh-CN' },
    { name: 'no setting follows the system', setting: undefined, system: ['en-GB'], shown: 'en' },
  ])('$name', ({ setting, system, shown }) => {
    expect(resolveLanguage(setting, system)).toBe(shown);
  });

  it.each([
    { language: undefined, setting: 'system' },
    { language: 'en', setting: 'en' },
    { language: 'zh-CN', setting: 'zh-CN' },
    { language: 'klingon', setting: 'system' },
  ])('a stored $language is the choice $setting', ({ language, setting }) => {
    expect(languageSetting({ language })).toBe(setting);
  });
});
