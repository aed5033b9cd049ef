import { beforeEach, describe, expect, it } from 'vitest';
import type { FakeControl } from '@/testing/fakeBridge';
import { fakeShell } from '@/testing/fakeShell';
import { useQueueStore, type Task } from './queue';

const task = (id: string): Task => ({ id, title: `video ${id}`, progress: 0, speed: '等待中…', status: 'pending' });

describe('queue store', () => {
  let shell: FakeControl;
  beforeEach(() => {
    shell = fakeShell();
  });

  it('applies progress events to the task with the same id and drops unknown ids', async () => {
    const queue = useQueueStore();
    queue.addTask(task('a'));
    queue.addTask(task('b'));
    await queue.initListener();

    shell.emit('download-progress', { id: 'b', progress: 42.5, speed: null, status: 'downloading' });
    shell.emit('download-progress', { id: 'zzz', progress: 99, speed: '-', status: 'finished' });

    expect(queue.tasks).toEqual([task('a'), { ...task('b'), progress: 42.5, speed: null, status: 'downloading' }]);
  });

  it('applies the newest event that came before its row once the row is added', async () => {
    const queue = useQueueStore();
    await queue.initListener();
    shell.emit('download-progress', { id: 'a', progress: 0, speed: '待定', status: 'downloading' });
    shell.emit('download-progress', { id: 'a', progress: 0, speed: '-', status: 'queued' });
    queue.addTask(task('a'));
    expect(queue.tasks).toEqual([{ ...task('a'), speed: '-', status: 'queued' }]);
  });

  it('leaves speed missing when the event has none', async () => {
    const queue = useQueueStore();
    queue.addTask(task('a'));
    await queue.initListener();
    shell.emit('download-progress', { id: 'a', progress: 100, status: 'finished' });
    expect(queue.tasks[0]!.speed).toBeUndefined();
    expect(queue.tasks[0]!.status).toBe('finished');
  });

  it('subscribes once when initListener calls overlap', async () => {
    const queue = useQueueStore();
    await Promise.all([queue.initListener(), queue.initListener()]);
    await queue.initListener();
    expect(shell.subscriptions['download-progress']).toBe(1);
  });

  it('matches ids by strict equality', async () => {
    const queue = useQueueStore();
    queue.addTask({ ...task('1') });
    await queue.initListener();
    shell.emit('download-progress', { id: 1, progress: 50, speed: null, status: 'downloading' });
    expect(queue.tasks[0]!.progress).toBe(0);
  });

  it('clears finished and failed rows and keeps the others in order', async () => {
    const queue = useQueueStore();
    for (const id of ['a', 'b', 'c', 'd']) queue.addTask(task(id));
    await queue.initListener();
    shell.emit('download-progress', { id: 'a', progress: 100, speed: '-', status: 'finished' });
    shell.emit('download-progress', { id: 'b', progress: 30, speed: null, status: 'downloading' });
    shell.emit('download-progress', { id: 'd', progress: 0, speed: '-', status: 'error' });
    queue.clearEnded();
    expect(queue.tasks.map((t) => t.id)).toEqual(['b', 'c']);
    // Events of the remaining jobs still reach their rows.
    shell.emit('download-progress', { id: 'b', progress: 60, speed: null, status: 'downloading' });
    expect(queue.tasks[0]!.progress).toBe(60);
  });
});

describe('queue store and the job commands', () => {
  const job = (id: string, state: string) => ({
    id,
    url: `https://v.test/${id}`,
    options: { is_audio_only: true, quality: 'best', output_path: '/v', output_format: 'mp3' },
    metadata: { id, title: `title ${id}`, thumbnail: '', duration: null, uploader: null, url: null },
    state,
  });

  it('keeps the time left and sizes an event carries, and drops those it no longer does', async () => {
    const shell = fakeShell();
    const queue = useQueueStore();
    queue.addTask(task('a'));
    await queue.initListener();
    shell.emit('download-progress', {
      id: 'a',
      progress: 45.3,
      speed: '2.99MiB/s',
      status: 'downloading',
      eta_seconds: 2,
      downloaded_bytes: 4750049,
      total_bytes: 10485760,
    });
    expect(queue.tasks[0]).toMatchObject({ eta_seconds: 2, downloaded_bytes: 4750049, total_bytes: 10485760 });
    shell.emit('download-progress', { id: 'a', progress: 45.3, speed: null, status: 'retrying' });
    expect(queue.tasks[0]).toEqual({ ...task('a'), progress: 45.3, speed: null, status: 'retrying' });
  });

  it('lists the unfinished jobs of the last run before the rows of this one, each once', async () => {
    const shell = fakeShell({ answers: { list_jobs: { ok: [{ ...job('old', 'interrupted'), progress: 45.3 }, job('mine', 'running'), job('q', 'queued')] } } });
    const queue = useQueueStore();
    queue.addTask(task('mine'));
    await queue.loadJobs();
    expect(queue.tasks.map((t) => [t.id, t.status])).toEqual([
      ['old', 'interrupted'],
      ['q', 'queued'],
      ['mine', 'pending'],
    ]);
    expect(queue.tasks[0]).toMatchObject({ title: 'title old', format: 'mp3', progress: 45.3, source: { url: 'https://v.test/old' } });
    expect(queue.tasks[1]!.progress).toBe(0); // listed by a backend that did not say
    expect(shell.calls.map((c) => c.command)).toEqual(['list_jobs']);
  });

  it.each([
    { action: 'pause' as const, command: 'pause_download' },
    { action: 'resume' as const, command: 'resume_download' },
    { action: 'stop' as const, command: 'cancel_download' },
  ])('$action asks $command and leaves the row to its events', async ({ action, command }) => {
    const shell = fakeShell({ answers: { [command]: { ok: null } } });
    const queue = useQueueStore();
    queue.addTask({ ...task('a'), notice: { error: 'earlier refusal' } });
    await queue.act('a', action);
    expect(shell.calls).toEqual([expect.objectContaining({ command, args: { id: 'a' } })]);
    expect(queue.tasks).toEqual([task('a')]);
  });

  it('removes the row of a removed job and shows a refusal on its row', async () => {
    fakeShell({ answers: { remove_job: [{ error: '请先暂停或取消该任务，再将其移除', code: 'download.cannot_remove' }, { ok: null }] } });
    const queue = useQueueStore();
    queue.addTask(task('a'));
    await queue.act('a', 'remove');
    expect(queue.tasks[0]!.notice).toEqual({ code: 'download.cannot_remove', params: {}, error: '请先暂停或取消该任务，再将其移除' });
    await queue.act('a', 'remove');
    expect(queue.tasks).toEqual([]);
  });

  it('keeps why a job failed, and starts it again as a new job in its place', async () => {
    const shell = fakeShell({ answers: { start_download: { ok: 'again' } } });
    const queue = useQueueStore();
    const source = { url: 'https://v.test/a', options: job('a', 'queued').options, metadata: job('a', 'queued').metadata };
    queue.addTask({ ...task('a'), format: 'mp3', source });
    queue.addTask(task('b'));
    await queue.initListener();
    shell.emit('download-progress', {
      id: 'a',
      progress: 0,
      speed: '-',
      status: 'error',
      error: '下载失败：timed out',
      code: 'ytdlp.timed_out',
      params: {},
      detail: 'timed out',
    });
    expect(queue.tasks[0]!.failure).toEqual({ code: 'ytdlp.timed_out', params: {}, detail: 'timed out' });

    await queue.act('a', 'retry');
    expect(shell.calls.map((c) => [c.command, c.args])).toEqual([['start_download', { url: source.url, options: source.options, metadata: source.metadata }]]);
    expect(queue.tasks).toEqual([{ id: 'again', title: 'video a', format: 'mp3', progress: 0, speed: '-', status: 'pending', source }, task('b')]);
  });

  it('removes the row of an ended job without asking the backend, which no longer lists it', async () => {
    const shell = fakeShell();
    const queue = useQueueStore();
    queue.addTask({ ...task('a'), status: 'error' });
    await queue.act('a', 'remove');
    expect(queue.tasks).toEqual([]);
    expect(shell.calls).toEqual([]);
  });

  it('shows on the row why a retry could not start', async () => {
    fakeShell({ answers: { start_download: { error: '无效的地址' } } });
    const queue = useQueueStore();
    const source = { url: '-x', options: job('a', 'queued').options, metadata: job('a', 'queued').metadata };
    queue.addTask({ ...task('a'), status: 'error', source });
    await queue.act('a', 'retry');
    expect(queue.tasks).toEqual([{ ...task('a'), status: 'error', source, notice: { error: '无效的地址' } }]);
  });
});
