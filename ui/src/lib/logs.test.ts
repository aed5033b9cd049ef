import { describe, expect, it } from 'vitest';
import { applyLanguage } from '@/i18n';
import { filterLines, followsAfterScroll, formatLogTime, isNearBottom, lineText, type LevelFilter } from './logs';

const lines = [
  { taskId: 'Analysis', message: '正在为 URL: https://Example.org 获取元数据', level: 'info' },
  { taskId: '3f2a9c1e-aaaa-4bbb-8ccc-0123456789ab', message: 'ERROR: Video Unavailable', level: 'error' },
  { taskId: '3f2a9c1e-aaaa-4bbb-8ccc-0123456789ab', message: '[download]  40.0% of 10MiB', level: 'info' },
  { taskId: 'other', message: 'a warning', level: 'warning' },
];

describe('log filter', () => {
  it.each<{ name: string; level: LevelFilter; search: string; shown: number[] }>([
    { name: 'everything', level: 'all', search: '', shown: [0, 1, 2, 3] },
    { name: 'info only', level: 'info', search: '', shown: [0, 2] },
    { name: 'errors only, not other levels', level: 'error', search: '', shown: [1] },
    { name: 'message in another case', level: 'all', search: 'video unavailable', shown: [1] },
    { name: 'message with upper-case search', level: 'all', search: 'EXAMPLE.ORG', shown: [0] },
    { name: 'task id as written', level: 'all', search: '3f2a9c1e-aaaa', shown: [1, 2] },
    { name: 'task id in another case finds none', level: 'all', search: '3F2A9C1E-AAAA', shown: [] },
    { name: 'task id and level together', level: 'error', search: '3f2a9c1e', shown: [1] },
    { name: 'nothing matches', level: 'all', search: 'zzz', shown: [] },
  ])('$name', ({ level, search, shown }) => {
    expect(filterLines(lines, level, search)).toEqual(shown.map((i) => lines[i]));
  });
});

// The backend's own lines are worded from their code in the user's language; a tool's lines
// are shown as they came.
describe('log line text', () => {
  const fetching = { taskId: 'Analysis', message: '正在为 URL: https://a.test/v 获取元数据', level: 'info', code: 'download.metadata_fetching', params: { url: 'https://a.test/v' } };
  it.each([
    { name: 'a coded line in Chinese', language: 'zh-CN', line: fetching, text: '正在为 URL：https://a.test/v 获取元数据' },
    { name: 'a coded line in English', language: 'en', line: fetching, text: 'Fetching metadata for URL: https://a.test/v' },
    { name: 'a tool line', language: 'en', line: lines[1]!, text: 'ERROR: Video Unavailable' },
    { name: 'a code of a newer backend', language: 'en', line: { ...fetching, code: 'download.later' }, text: fetching.message },
    {
      name: 'a subscription check in English',
      language: 'en',
      line: { taskId: 'Subscriptions', message: '订阅「频道」有 2 个新视频', level: 'info', code: 'follow.new_videos', params: { name: '频道', count: '2' } },
      text: 'New videos in the subscription “频道”: 2',
    },
  ])('$name', ({ language, line, text }) => {
    applyLanguage(language);
    expect(lineText(line)).toBe(text);
  });

  it('finds a coded line by its words on screen and by the words it was sent with', () => {
    applyLanguage('en');
    expect(filterLines([fetching], 'all', 'fetching metadata')).toEqual([fetching]);
    expect(filterLines([fetching], 'all', '获取元数据')).toEqual([fetching]);
  });
});

describe('log time column', () => {
  it('writes local time with padded fields', () => {
    const local = new Date(2025, 2, 7, 9, 4, 5).getTime();
    expect(formatLogTime(local)).toBe('2025-03-07 09:04:05');
  });
});

describe('auto-scroll rule', () => {
  it.each([
    { name: 'at the bottom', top: 600, result: true },
    { name: 'exactly 20 px above', top: 580, result: true },
    { name: '21 px above', top: 579, result: false },
  ])('$name', ({ top, result }) => {
    expect(isNearBottom(top, 400, 1000)).toBe(result);
  });
});

describe('following new lines', () => {
  const at = (scrollTop: number) => ({ scrollTop, clientHeight: 400, scrollHeight: 1000 });
  it.each([
    { name: 'following, the user scrolls up away from the end', following: true, from: 600, to: 500, follows: false },
    { name: 'following, a small move up stays within the slack', following: true, from: 600, to: 585, follows: true },
    { name: 'following, rows grew under a view that did not move', following: true, from: 300, to: 300, follows: true },
    { name: 'following, a jump towards the end still being laid out', following: true, from: 0, to: 450, follows: true },
    { name: 'not following, a move down short of the end', following: false, from: 100, to: 300, follows: false },
    { name: 'not following, reaching the end resumes', following: false, from: 100, to: 590, follows: true },
  ])('$name', ({ following, from, to, follows }) => {
    expect(followsAfterScroll(following, from, at(to))).toBe(follows);
  });
});
