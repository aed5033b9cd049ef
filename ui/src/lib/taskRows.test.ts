import { describe, expect, expectTypeOf, it } from 'vitest';
import type { ProgressPayload } from '@/backend';
import { applyLanguage } from '@/i18n';
import { bytesText, etaText, speedText, taskFormat, taskFormatLabel, taskLook, type TaskFigures, type TaskLook } from './taskRows';

describe('task row look', () => {
  const running: TaskLook['actions'] = ['pause', 'stop'];
  const looks: Array<{ name: string; task: TaskFigures } & TaskLook> = [
    { name: 'pending before the first event', task: { progress: 0, speed: '等待中…', status: 'pending' }, text: '等待中…', tone: 'waiting', bar: 0, ended: false, actions: ['stop'] },
    { name: 'running without a speed figure', task: { progress: 42.5, speed: null, status: 'downloading' }, text: '42.5 %', tone: 'running', bar: 42.5, ended: false, actions: running },
    { name: 'running with a speed', task: { progress: 7, speed: '1.50MiB/s', status: 'downloading' }, text: '7.0 % · 1.50 MiB/s', tone: 'running', bar: 7, ended: false, actions: running },
    {
      name: 'running with speed and time left',
      task: { progress: 45.3, speed: '2.99MiB/s', status: 'downloading', eta_seconds: 2, downloaded_bytes: 4750049, total_bytes: 10485760 },
      text: '45.3 % · 2.99 MiB/s · 剩余 00:02',
      tone: 'running',
      bar: 45.3,
      ended: false,
      actions: running,
    },
    { name: 'hours left', task: { progress: 1, speed: '512.00KiB/s', status: 'downloading', eta_seconds: 3723 }, text: '1.0 % · 512.00 KiB/s · 剩余 1:02:03', tone: 'running', bar: 1, ended: false, actions: running },
    {
      name: 'no total: the bytes so far',
      task: { progress: 0, speed: '2.99MiB/s', status: 'downloading', downloaded_bytes: 1289748 },
      text: '已下载 1.23 MiB · 2.99 MiB/s',
      tone: 'running',
      bar: 0,
      ended: false,
      actions: running,
    },
    { name: 'running with the speed missing', task: { progress: 12.34, status: 'downloading' }, text: '12.3 %', tone: 'running', bar: 12.34, ended: false, actions: running },
    { name: 'retrying keeps its bar', task: { progress: 45.3, speed: null, status: 'retrying' }, text: '重试中…', tone: 'running', bar: 45.3, ended: false, actions: running },
    { name: 'queued', task: { progress: 0, speed: '-', status: 'queued' }, text: '排队中', tone: 'waiting', bar: 0, ended: false, actions: running },
    { name: 'paused keeps its bar', task: { progress: 50, speed: '-', status: 'paused' }, text: '已暂停', tone: 'held', bar: 50, ended: false, actions: ['resume', 'stop'] },
    { name: 'interrupted by the last exit', task: { progress: 0, speed: '-', status: 'interrupted' }, text: '已中断', tone: 'held', bar: 0, ended: false, actions: ['resume', 'remove'] },
    { name: 'interrupted part of the way', task: { progress: 45.3, speed: '-', status: 'interrupted' }, text: '已中断 · 45.3 %', tone: 'held', bar: 45.3, ended: false, actions: ['resume', 'remove'] },
    { name: 'finished', task: { progress: 100, speed: '-', status: 'finished' }, text: '已完成', tone: 'success', bar: 100, ended: true, actions: [] },
    { name: 'failed with no progress still marks the whole bar', task: { progress: 0, speed: '-', status: 'error' }, text: '失败', tone: 'error', bar: 100, ended: true, actions: ['retry', 'remove'] },
    {
      name: 'failed with its reason in one line',
      task: { progress: 0, speed: '-', status: 'error', failure: { code: 'ytdlp.timed_out', params: {}, detail: 'unable to download video data: timed out' } },
      text: '失败',
      reason: { text: '连接超时：网站长时间没有响应', detail: 'unable to download video data: timed out' },
      tone: 'error',
      bar: 100,
      ended: true,
      actions: ['retry', 'remove'],
    },
    {
      name: 'failed for a changed site, with the update beside its reason',
      task: { progress: 0, speed: '-', status: 'error', failure: { code: 'ytdlp.site_changed', params: {}, detail: 'Unable to extract data' } },
      text: '失败',
      reason: { text: '网站已改版，当前的 yt-dlp 无法读取：请更新 yt-dlp', action: 'update-ytdlp', detail: 'Unable to extract data' },
      tone: 'error',
      bar: 100,
      ended: true,
      actions: ['retry', 'remove'],
    },
    { name: 'cancelled', task: { progress: 0, speed: '-', status: 'cancelled' }, text: '已取消', tone: 'cancelled', bar: 0, ended: true, actions: [] },
    { name: 'a progress over the whole stays full', task: { progress: 150, speed: null, status: 'downloading' }, text: '100.0 %', tone: 'running', bar: 100, ended: false, actions: running },
    { name: 'a progress that is no number', task: { progress: Number.NaN, status: 'downloading' }, text: '0.0 %', tone: 'running', bar: 0, ended: false, actions: running },
  ];
  it.each(looks)('$name', ({ name: _name, task, ...look }) => {
    expect(taskLook(task)).toEqual(look);
  });

  it('knows no state beyond those of the protocol and the page', () => {
    // A misspelt or unknown status fails the type check instead of drawing a running row.
    expectTypeOf<'downlaoding'>().not.toExtend<TaskFigures['status']>();
    expectTypeOf<'merging'>().not.toExtend<ProgressPayload['status']>();
    expectTypeOf<ProgressPayload['status']>().toExtend<TaskFigures['status']>();
  });
});

describe('sizes and times on a row', () => {
  it.each([
    { name: 'bytes', bytes: 500, text: '500.00 B' },
    { name: 'just under a kibibyte', bytes: 1023, text: '1023.00 B' },
    { name: 'mebibytes', bytes: 1289748, text: '1.23 MiB' },
    { name: 'gibibytes', bytes: 1610612736, text: '1.50 GiB' },
  ])('$name', ({ bytes, text }) => {
    expect(bytesText(bytes)).toBe(text);
  });

  it.each([
    { name: 'seconds', seconds: 2, text: '00:02' },
    { name: 'minutes', seconds: 754, text: '12:34' },
    { name: 'an hour and more', seconds: 3723, text: '1:02:03' },
  ])('$name', ({ seconds, text }) => {
    expect(etaText(seconds)).toBe(text);
  });

  it.each([
    { name: 'mebibytes per second', speed: '2.99MiB/s', text: '2.99 MiB/s' },
    { name: 'bytes per second', speed: '1.00B/s', text: '1.00 B/s' },
    { name: 'a text that is no speed stays', speed: 'Unknown B/s', text: 'Unknown B/s' },
  ])('$name', ({ speed, text }) => {
    expect(speedText(speed)).toBe(text);
  });
});

describe('task format', () => {
  it.each([
    { name: 'video container', options: { is_audio_only: false, output_format: 'mp4' }, shown: 'MP4' },
    { name: 'matroska by its short name', options: { is_audio_only: false, output_format: 'mkv' }, shown: 'MKV' },
    { name: 'audio format', options: { is_audio_only: true, output_format: 'mp3' }, shown: 'MP3' },
    { name: 'original video', options: { is_audio_only: false, output_format: 'original' }, shown: '视频 · 原格式' },
    { name: 'original audio differs from original video', options: { is_audio_only: true, output_format: 'original' }, shown: '音频 · 原格式' },
    { name: 'a format the page does not list', options: { is_audio_only: false, output_format: 'mov' }, shown: 'MOV' },
  ])('$name', ({ options, shown }) => {
    expect(taskFormatLabel(taskFormat(options))).toBe(shown);
  });

  it('names an original format in the language shown when the row is drawn', () => {
    const format = taskFormat({ is_audio_only: true, output_format: 'original' });
    applyLanguage('en');
    expect(taskFormatLabel(format)).toBe('Audio · Original');
  });
});
