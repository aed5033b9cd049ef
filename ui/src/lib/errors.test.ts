import { describe, expect, it } from 'vitest';
import { applyLanguage } from '@/i18n';
import { errorText } from './errors';

describe('error texts', () => {
  it.each([
    { name: 'a known code in Chinese', language: 'zh-CN', coded: { code: 'unknown', params: { detail: 'x' }, error: 'raw' }, text: '发生了错误：x' },
    { name: 'a known code in English', language: 'en', coded: { code: 'unknown', params: { detail: 'x' }, error: 'raw' }, text: 'Something went wrong: x' },
    { name: 'a code the page does not know keeps the backend text', language: 'en', coded: { code: 'later', error: '磁盘已满' }, text: '磁盘已满' },
    { name: 'no code keeps the backend text', language: 'en', coded: { error: 'raw text' }, text: 'raw text' },
  ])('$name', ({ language, coded, text }) => {
    applyLanguage(language);
    expect(errorText(coded)).toBe(text);
  });
});
