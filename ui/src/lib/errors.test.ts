import { describe, expect, it } from 'vitest';
import { applyLanguage } from '@/i18n';
import { codedError, errorText } from './errors';

describe('error texts', () => {
  it.each([
    { name: 'a known code in Chinese', language: 'zh-CN', coded: { code: 'unknown', params: { detail: 'x' }, error: 'raw' }, text: '发生了错误：x' },
    { name: 'a known code in English', language: 'en', coded: { code: 'unknown', params: { detail: 'x' }, error: 'raw' }, text: 'Something went wrong: x' },
    { name: 'a code the page does not know keeps the backend text', language: 'en', coded: { code: 'later', error: '磁盘已满' }, text: '磁盘已满' },
    { name: 'no code keeps the backend text', language: 'en', coded: { error: 'raw text' }, text: 'raw text' },
    { name: 'a refused template part in English', language: 'en', coded: { code: 'settings.template_part_unusable', params: { part: '%(id)s' } }, text: expect.stringMatching(/^"%\(id\)s" cannot be used in the file name template/) },
    { name: 'the metadata line in Chinese, with its full-width colon', language: 'zh-CN', coded: { code: 'download.metadata_fetching', params: { url: 'https://a/b' } }, text: '正在为 URL：https://a/b 获取元数据' },
  ])('$name', ({ language, coded, text }) => {
    applyLanguage(language);
    expect(errorText(coded)).toEqual(text);
  });

  it.each([
    {
      name: 'a rejection with a code',
      reason: Object.assign(new Error('限速无效'), { code: 'settings.rate_invalid', params: { a: 'x', n: 1 } }),
      coded: { code: 'settings.rate_invalid', params: { a: 'x' }, error: '限速无效' },
    },
    { name: 'a rejection without one', reason: new Error('disk full'), coded: { error: 'disk full' } },
    { name: 'a log line', reason: { message: '已保存：/a', code: 'download.saved', params: { path: '/a' } }, coded: { code: 'download.saved', params: { path: '/a' }, error: '已保存：/a' } },
    { name: 'a plain text', reason: 'x', coded: { error: 'x' } },
    { name: 'nothing', reason: undefined, coded: { error: '' } },
  ])('reads $name', ({ reason, coded }) => {
    expect(codedError(reason)).toEqual(coded);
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
