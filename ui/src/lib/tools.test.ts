import { describe, expect, it } from 'vitest';
import { applyLanguage } from '@/i18n';
import { CHECKING, FAILED, toolLine, toolState, updateMessageText, type ToolKey, type ToolState, type UpdateMessage } from './tools';

describe('tool states', () => {
  it.each([
    { name: 'a version', answer: '2025.11.12', state: { kind: 'installed', answer: '2025.11.12' } },
    { name: 'an empty version', answer: '', state: { kind: 'installed', answer: '' } },
    { name: 'QuickJS present', answer: '已安装', state: { kind: 'installed', answer: '已安装' } },
    { name: 'a missing tool', answer: '未安装', state: { kind: 'missing' } },
    { name: 'a failed version query', answer: '未知', state: { kind: 'unknown' } },
  ])('reads $name', ({ answer, state }) => {
    expect(toolState(answer)).toEqual(state);
  });

  const banner = 'ffmpeg version 7.1 Copyright (c) 2000-2024 the FFmpeg developers';
  it.each<{ name: string; tool: ToolKey; state: ToolState; line: { text: string; tooltip?: string } }>([
    { name: 'yt-dlp while checking', tool: 'ytdlp', state: CHECKING, line: { text: '检查中…' } },
    { name: 'QuickJS while checking', tool: 'quickjs', state: CHECKING, line: { text: '检查中…' } },
    { name: 'FFmpeg while checking', tool: 'ffmpeg', state: CHECKING, line: { text: '检查中…' } },
    { name: 'yt-dlp after a failed check', tool: 'ytdlp', state: FAILED, line: { text: '错误' } },
    { name: 'FFmpeg after a failed check', tool: 'ffmpeg', state: FAILED, line: { text: '错误' } },
    { name: 'yt-dlp installed', tool: 'ytdlp', state: toolState('2025.11.12'), line: { text: 'v2025.11.12' } },
    { name: 'yt-dlp answering a text that is no version', tool: 'ytdlp', state: toolState('nightly'), line: { text: 'nightly' } },
    { name: 'yt-dlp missing', tool: 'ytdlp', state: toolState('未安装'), line: { text: '未安装' } },
    { name: 'yt-dlp of unknown version', tool: 'ytdlp', state: toolState('未知'), line: { text: '未知' } },
    { name: 'QuickJS installed', tool: 'quickjs', state: toolState('已安装'), line: { text: '已安装' } },
    { name: 'QuickJS missing', tool: 'quickjs', state: toolState('未安装'), line: { text: '未安装' } },
    { name: 'FFmpeg installed', tool: 'ffmpeg', state: toolState(banner), line: { text: '已安装', tooltip: banner } },
    { name: 'FFmpeg missing', tool: 'ffmpeg', state: toolState('未安装'), line: { text: '未安装' } },
  ])('shows $name', ({ tool, state, line }) => {
    expect(toolLine(tool, state)).toEqual(line);
  });
});

describe('tool lines in English', () => {
  it.each<{ name: string; tool: ToolKey; state: ToolState; text: string }>([
    { name: "QuickJS's fixed answer", tool: 'quickjs', state: toolState('已安装'), text: 'Installed' },
    { name: 'a missing tool', tool: 'ytdlp', state: toolState('未安装'), text: 'Not installed' },
    { name: 'an unknown version', tool: 'ffmpeg', state: toolState('未知'), text: 'Unknown' },
    { name: 'a version', tool: 'ytdlp', state: toolState('2025.11.12'), text: 'v2025.11.12' },
  ])('shows $name', ({ tool, state, text }) => {
    applyLanguage('en');
    expect(toolLine(tool, state).text).toBe(text);
  });
});

describe('update messages', () => {
  const refused: UpdateMessage = {
    kind: 'failed',
    tool: 'yt-dlp',
    error: { code: 'tools.download_status', params: { tool: 'yt-dlp', status: '404 Not Found' }, error: '下载 yt-dlp 失败：状态 404 Not Found' },
  };
  it.each<{ name: string; message: UpdateMessage; zh: string; en: string }>([
    { name: 'nothing yet', message: { kind: 'none' }, zh: '', en: '' },
    { name: 'an update under way', message: { kind: 'updating', tool: 'FFmpeg' }, zh: '正在更新 FFmpeg…', en: 'Updating FFmpeg…' },
    { name: 'a fresh download', message: { kind: 'updated', answer: 'yt-dlp 已全新下载' }, zh: 'yt-dlp 已全新下载', en: 'yt-dlp downloaded anew' },
    { name: 'an update', message: { kind: 'updated', answer: 'FFmpeg 已更新' }, zh: 'FFmpeg 已更新', en: 'FFmpeg updated' },
    { name: 'an answer of a later version', message: { kind: 'updated', answer: '已是最新' }, zh: '已是最新', en: '已是最新' },
    { name: 'a coded failure', message: refused, zh: 'yt-dlp 错误：下载 yt-dlp 失败：状态 404 Not Found', en: 'yt-dlp error: Downloading yt-dlp failed: status 404 Not Found' },
    {
      name: 'a failure without a code',
      message: { kind: 'failed', tool: 'QuickJS', error: { error: 'error decoding response body: x' } },
      zh: 'QuickJS 错误：error decoding response body: x',
      en: 'QuickJS error: error decoding response body: x',
    },
  ])('words $name in the language shown', ({ message, zh, en }) => {
    applyLanguage('zh-CN');
    expect(updateMessageText(message)).toBe(zh);
    applyLanguage('en');
    expect(updateMessageText(message)).toBe(en);
  });
});
