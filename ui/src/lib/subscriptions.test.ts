import { describe, expect, it } from 'vitest';
import type { Subscription } from '@/backend';
import { applyLanguage } from '@/i18n';
import { checkLine, emptyForm, formOf, minutesToSeconds, outcomeLine, refusalText, secondsToMinutes, subtitleFields, type Refusal } from './subscriptions';
import { subtitleChoice } from './subtitles';

const base: Subscription = {
  url: 'https://v.example/feed',
  name: '频道',
  options: emptyForm('/videos').options,
  interval: 'daily',
  filters: emptyForm('/videos').filters,
  id: 's',
  paused: false,
  first_check_marks_seen: true,
  added_at: '2026-12-01T08:00:00Z',
  last_check: null,
  next_check: null,
  last_outcome: 'none',
  failures_in_row: 0,
  last_error: '',
  last_found: 0,
  total_found: 0,
  seen_count: 0,
};

describe('minutesToSeconds', () => {
  it.each([
    { text: '', seconds: null },
    { text: ' 5 ', seconds: 300 },
    { text: '1.5', seconds: 90 },
    { text: '0', seconds: 0 },
    { text: '-1', seconds: Number.NaN },
    { text: 'abc', seconds: Number.NaN },
  ])('$text', ({ text, seconds }) => {
    expect(minutesToSeconds(text)).toBe(seconds);
  });

  it('reads back what it wrote', () => {
    expect(secondsToMinutes(90)).toBe('1.5');
    expect(secondsToMinutes(null)).toBe('');
  });
});

describe('outcomeLine', () => {
  it.each([
    { name: 'from now on, before its first check', change: {}, text: '首次检查时只记下现有视频，之后的新视频才会下载', failed: false },
    { name: 'everything, before its first check', change: { first_check_marks_seen: false }, text: '首次检查时下载全部视频', failed: false },
    {
      name: 'found some',
      change: { last_check: '2026-12-02T08:00:00Z', last_outcome: 'ok', last_found: 2, total_found: 5 },
      text: '上次发现 2 个新视频 · 共下载 5 个',
      failed: false,
    },
    {
      name: 'found none',
      change: { last_check: '2026-12-02T08:00:00Z', last_outcome: 'ok', total_found: 5 },
      text: '上次没有发现新视频 · 共下载 5 个',
      failed: false,
    },
    {
      name: 'failed',
      change: { last_check: '2026-12-02T08:00:00Z', last_outcome: 'failed', last_error: 'HTTP Error 404' },
      text: '检查失败：HTTP Error 404',
      failed: true,
    },
    {
      name: 'too many requests',
      change: { last_check: '2026-12-02T08:00:00Z', last_outcome: 'rate_limited', last_error: 'HTTP Error 429' },
      text: '网站拒绝了过于频繁的请求，稍后再试：HTTP Error 429',
      failed: true,
    },
  ] as { name: string; change: Partial<Subscription>; text: string; failed: boolean }[])('$name', ({ change, text, failed }) => {
    expect(outcomeLine({ ...base, ...change })).toEqual({ text, failed });
  });
});

describe('a coded last error', () => {
  const failed: Subscription = {
    ...base,
    last_check: '2026-12-02T08:00:00Z',
    last_outcome: 'failed',
    last_error: 'ERROR: [generic] None: Unable to download webpage: HTTP Error 404: Not Found',
    last_error_code: 'ytdlp.not_found',
    last_error_params: { status: '404' },
  };

  it('is worded from its code and rewords in the language chosen later', () => {
    applyLanguage('zh-CN');
    expect(outcomeLine(failed).text).toBe('检查失败：找不到该视频（HTTP 404）：地址可能有误，或视频已被删除');
    applyLanguage('en');
    expect(outcomeLine(failed).text).toBe('Check failed: Video not found (HTTP 404): the address may be wrong, or the video was deleted');
    applyLanguage('zh-CN');
  });

  it('keeps the backend text for a code this page does not know', () => {
    applyLanguage('en');
    expect(outcomeLine({ ...failed, last_error_code: 'ytdlp.later', last_error: 'raw words' }).text).toBe('Check failed: raw words');
    applyLanguage('zh-CN');
  });
});

describe('refusalText', () => {
  const refused = (code: string | undefined, error: string): Refusal => ({ kind: 'refused', error: { ...(code ? { code } : {}), params: {}, error } });
  it.each<{ name: string; refusal: Refusal | null; zh: string; en: string }>([
    { name: 'nothing', refusal: null, zh: '', en: '' },
    { name: 'unreadable minutes', refusal: { kind: 'minutes' }, zh: '时长应为不小于 0 的分钟数', en: 'A length is a number of minutes, 0 or more' },
    {
      name: 'a list that did not load',
      refusal: { kind: 'load', error: { error: 'parse error at line 1' } },
      zh: '订阅列表读取失败：parse error at line 1',
      en: 'Could not read the subscriptions: parse error at line 1',
    },
    { name: 'a filter refusal', refusal: refused('follow.filter_duration_order', '最短时长不能大于最长时长'), zh: '最短时长不能大于最长时长', en: 'The shortest duration cannot be longer than the longest' },
    { name: 'a gone subscription', refusal: refused('follow.not_found', '没有这个订阅'), zh: '没有这个订阅', en: 'There is no such subscription' },
    { name: 'a refusal without a code', refusal: refused(undefined, 'raw'), zh: 'raw', en: 'raw' },
  ])('words $name in the language shown', ({ refusal, zh, en }) => {
    applyLanguage('zh-CN');
    expect(refusalText(refusal)).toBe(zh);
    applyLanguage('en');
    expect(refusalText(refusal)).toBe(en);
    applyLanguage('zh-CN');
  });
});

describe('formOf', () => {
  it('takes what the subscription holds and fills filters an older record lacks', () => {
    const form = formOf({ ...base, filters: { title_contains: '预告' } as Subscription['filters'] });
    expect(form.filters).toEqual({ ...emptyForm('').filters, title_contains: '预告' });
    expect(form.url).toBe(base.url);
  });
});

describe('subtitleFields', () => {
  it.each([
    { name: 'none', subtitles: undefined },
    { name: 'files', subtitles: { languages: ['en'], embed: false, auto: true } },
    { name: 'embedded', subtitles: { languages: ['zh-Hans', 'en'], embed: true, auto: false } },
  ])('gives back what it read: $name', ({ subtitles }) => {
    const fields = subtitleFields({ ...emptyForm('').options, ...(subtitles ? { subtitles } : {}) });
    expect(subtitleChoice(fields.mode, fields.languages, fields.auto)).toEqual(subtitles);
  });
});

describe('checkLine', () => {
  it('says paused, and no next check then', () => {
    expect(checkLine({ ...base, paused: true, next_check: '2026-12-02T09:00:00Z' })).toBe('已暂停 · 尚未检查');
  });
  it('says a manual one is checked by hand', () => {
    expect(checkLine({ ...base, interval: 'manual' })).toBe('尚未检查 · 仅手动检查');
  });
});
