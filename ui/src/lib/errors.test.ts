import { describe, expect, it } from 'vitest';
import { applyLanguage } from '@/i18n';
import { codedError, errorText } from './errors';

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

describe('coded errors', () => {
  it.each([
    {
      name: 'a rejection with its code',
      reason: Object.assign(new Error('没有这个订阅'), { code: 'follow.not_found', params: {}, detail: '' }),
      coded: { code: 'follow.not_found', params: {}, error: '没有这个订阅' },
    },
    { name: 'a rejection without a code', reason: new Error('raw'), coded: { error: 'raw' } },
    { name: 'a plain text', reason: 'raw', coded: { error: 'raw' } },
    { name: 'nothing', reason: undefined, coded: { error: '' } },
  ])('reads $name', ({ reason, coded }) => {
    expect(codedError(reason)).toEqual(coded);
  });
});
