import { describe, expect, it } from 'vitest';
import type { ToolId } from '@/backend';
import SPLASH_TEXTS from 'virtual:splash-texts';
import { progressFraction, progressText, splashSayer, startupFailure, toldLanguage } from './splash';

const chinese = splashSayer(SPLASH_TEXTS['zh-CN']!);
const english = splashSayer(SPLASH_TEXTS.en!);

describe('download line', () => {
  it.each([
    { name: 'a tool just started', tool: 'ffmpeg', received: 0, total: null, text: '正在下载 FFmpeg…', fraction: null },
    { name: 'part of a known size', tool: 'ffmpeg', received: 45_900, total: 100_000, text: '正在下载 FFmpeg… 45 %', fraction: 0.459 },
    { name: 'a nearly finished download is not yet 100', tool: 'yt-dlp', received: 999, total: 1000, text: '正在下载 yt-dlp… 99 %', fraction: 0.999 },
    { name: 'everything received', tool: 'quickjs', received: 2048, total: 2048, text: '正在下载 QuickJS… 100 %', fraction: 1 },
    { name: 'an unknown size counts megabytes', tool: 'ffmpeg', received: 12.5 * 1024 * 1024, total: null, text: '正在下载 FFmpeg… 12.5 MB', fraction: null },
    { name: 'a zero size is unknown', tool: 'yt-dlp', received: 512 * 1024, total: 0, text: '正在下载 yt-dlp… 0.5 MB', fraction: null },
    { name: 'more than announced stays full', tool: 'ffmpeg', received: 120, total: 100, text: '正在下载 FFmpeg… 100 %', fraction: 1 },
    { name: 'a tool the page does not know by name', tool: 'aria2', received: 0, total: null, text: '正在下载 aria2…', fraction: null },
  ])('$name', ({ tool: name, received, total, text, fraction }) => {
    // The type holds the tools of the protocol; the page names any other by its id.
    const tool = name as ToolId;
    expect(progressText({ tool, received, total }, chinese)).toBe(text);
    expect(progressFraction({ tool, received, total })).toBe(fraction);
  });
});

describe('failed check', () => {
  const url = 'request for https://example.invalid/yt-dlp failed: ';
  it.each([
    { name: 'an empty text', error: '', status: '启动错误：未知错误', cause: '' },
    {
      name: 'an unknown host',
      error: `Failed to download binaries: ${url}Could not resolve host: example.invalid`,
      status: '启动错误：无法连接下载服务器，请检查网络连接',
    },
    {
      name: 'a refused connection',
      error: `Failed to download binaries: ${url}Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server`,
      status: '启动错误：无法连接下载服务器，请检查网络连接',
    },
    {
      name: 'a stalled server',
      error: `Failed to download binaries: ${url}Operation too slow. Less than 1024 bytes/sec transferred the last 30 seconds`,
      status: '启动错误：下载服务器长时间没有响应',
    },
    {
      name: 'a connection that never opened',
      error: `Failed to download binaries: ${url}Connection timed out after 30001 milliseconds`,
      status: '启动错误：下载服务器长时间没有响应',
    },
    {
      name: 'a server error',
      error: 'Failed to download binaries: 下载 yt-dlp 失败：状态 404 Not Found',
      status: '启动错误：无法下载运行所需的组件',
    },
    { name: 'any other failure', error: 'Permission denied (os error 13)', status: '启动错误：无法准备运行环境' },
  ])('$name', ({ error, status, cause }) => {
    expect(startupFailure(error, chinese)).toEqual({ status, cause: cause ?? error });
  });
});

// The table is built from the catalogues; a parameter a text does not name stays visible.
describe('splash texts in English', () => {
  it('reads the same states in English', () => {
    expect(progressText({ tool: 'ffmpeg', received: 1, total: 2 }, english)).toBe('Downloading FFmpeg… 50 %');
    expect(startupFailure('', english).status).toBe('Start-up error: Unknown error');
    expect(startupFailure('Connection timed out', english).status).toBe(
      'Start-up error: The download server has not answered for a long time',
    );
  });

  it('has every text in every language', () => {
    expect(Object.keys(SPLASH_TEXTS).sort()).toEqual(['en', 'zh-CN']);
    expect(Object.keys(SPLASH_TEXTS.en!).sort()).toEqual(Object.keys(SPLASH_TEXTS['zh-CN']!).sort());
  });
});

describe('language named in the address', () => {
  it.each([
    ['?lang=en', 'en'],
    ['?lang=zh-CN', 'zh-CN'],
    ['?other=1&lang=en', 'en'],
    ['', null],
    ['?lang=', null],
    ['?lang=fr', null],
    ['?lang=EN', null],
    ['?lang=toString', null],
  ])('%s', (search, expected) => {
    expect(toldLanguage(search, Object.keys(SPLASH_TEXTS))).toBe(expected);
  });
});
