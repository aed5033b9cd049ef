import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeControl } from '@/testing/fakeBridge';
import { fakeShell } from '@/testing/fakeShell';
import { MAX_LOG_LINES, useLogsStore } from './logs';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe('logs store', () => {
  let shell: FakeControl;
  beforeEach(() => {
    shell = fakeShell({ answers: { get_set_aside_files: { ok: [] } } });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'Date'] });
    vi.setSystemTime(new Date('2025-03-07T09:04:05Z'));
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('adds lines with fresh ids and the current time', () => {
    const store = useLogsStore();
    store.addLog('job-1', 'hello', 'info');
    store.addLog('Analysis', 'bad', 'error');
    expect(store.logs.map(({ taskId, message, level, timestamp }) => ({ taskId, message, level, timestamp }))).toEqual([
      { taskId: 'job-1', message: 'hello', level: 'info', timestamp: Date.parse('2025-03-07T09:04:05Z') },
      { taskId: 'Analysis', message: 'bad', level: 'error', timestamp: Date.parse('2025-03-07T09:04:05Z') },
    ]);
    expect(store.logs[0]!.id).toMatch(UUID);
    expect(store.logs[0]!.id).not.toBe(store.logs[1]!.id);
  });

  it('logs once each stored file moved aside, also those moved before it listened', async () => {
    const moved = (n: number) => ({ file: 'history.json', moved_to: `/d/h${n}`, reason: 'r', message: `已另存为 /d/h${n}` });
    shell.setAnswer('get_set_aside_files', { ok: [moved(1), moved(2)] });
    const store = useLogsStore();
    await store.initListener();
    // The second move's own line arrives while the list is asked for.
    shell.emit('download-log', { id: 'Storage', message: moved(2).message, level: 'error' });
    await vi.runAllTimersAsync();
    expect(store.logs.map((line) => [line.taskId, line.message, line.level])).toEqual([
      ['Storage', moved(2).message, 'error'],
      ['Storage', moved(1).message, 'error'],
    ]);
  });

  it('drops the oldest line when the 5001st arrives', () => {
    const store = useLogsStore();
    for (let i = 1; i <= MAX_LOG_LINES + 1; i++) store.addLog('t', `line ${i}`, 'info');
    expect(store.logs).toHaveLength(MAX_LOG_LINES);
    expect(store.logs[0]!.message).toBe('line 2');
    expect(store.logs.at(-1)!.message).toBe(`line ${MAX_LOG_LINES + 1}`);
  });

  it('appends events once per frame, in order, losing none', async () => {
    const store = useLogsStore();
    await store.initListener();
    shell.emit('download-log', { id: 'a', message: 'first', level: 'info' });
    shell.emit('download-log', { id: 'b', message: 'second', level: 'error' });
    expect(store.logs).toHaveLength(0);
    vi.advanceTimersToNextFrame();
    expect(store.logs.map((line) => [line.taskId, line.message, line.level])).toEqual([
      ['a', 'first', 'info'],
      ['b', 'second', 'error'],
    ]);
  });

  it('keeps the newest 5000 of a flood spread over many frames', async () => {
    const store = useLogsStore();
    await store.initListener();
    const total = 12_345;
    for (let i = 0; i < total; i++) {
      shell.emit('download-log', { id: 'job', message: String(i), level: 'info' });
      if (i % 1000 === 0) vi.advanceTimersToNextFrame();
    }
    vi.advanceTimersToNextFrame();
    const expected = Array.from({ length: MAX_LOG_LINES }, (_, k) => String(total - MAX_LOG_LINES + k));
    expect(store.logs.map((line) => line.message)).toEqual(expected);
  });

  it('still takes in events when no frame comes (hidden window)', async () => {
    vi.stubGlobal('requestAnimationFrame', () => 0);
    const store = useLogsStore();
    await store.initListener();
    shell.emit('download-log', { id: 'a', message: 'while hidden', level: 'info' });
    vi.advanceTimersByTime(1000);
    expect(store.logs.map((line) => line.message)).toEqual(['while hidden']);
    vi.unstubAllGlobals();
  });

  it('subscribes once when initListener calls overlap', async () => {
    const store = useLogsStore();
    await Promise.all([store.initListener(), store.initListener()]);
    expect(shell.subscriptions['download-log']).toBe(1);
  });

  it('clears lines, also those waiting for the next frame', async () => {
    const store = useLogsStore();
    await store.initListener();
    store.addLog('t', 'old', 'info');
    shell.emit('download-log', { id: 'a', message: 'pending', level: 'info' });
    store.clearLogs();
    vi.advanceTimersToNextFrame();
    expect(store.logs).toEqual([]);
  });
});
