import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeControl } from '@/testing/fakeBridge';
import { fakeShell } from '@/testing/fakeShell';
import { COUNTDOWN_SECONDS, useAfterQueueStore } from './afterQueue';
import { useQueueStore } from './queue';

const callsOf = (shell: FakeControl, command: string) => shell.calls.filter((call) => call.command === command).map((call) => call.args);

describe('after-queue store', () => {
  let shell: FakeControl;
  beforeEach(() => {
    // Only the countdown's clock: the fake shell answers on timers of its own.
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    shell = fakeShell({
      answers: { get_after_queue: { ok: 'shutdown' }, set_after_queue: { ok: null }, power_action: { ok: null } },
    });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  async function countingDown(action: 'sleep' | 'shutdown') {
    const store = useAfterQueueStore();
    await store.load();
    shell.emit('queue-emptied', { action });
    return store;
  }

  it('keeps the choice the backend holds for this run and sends a new one', async () => {
    const store = useAfterQueueStore();
    await store.load();
    expect(store.choice).toBe('shutdown');
    await store.choose('notify');
    expect(store.choice).toBe('notify');
    expect(callsOf(shell, 'set_after_queue')).toEqual([{ choice: 'notify' }]);
  });

  it('asks the backend to act when the countdown reaches zero, not before', async () => {
    const store = await countingDown('sleep');
    expect(store.countdown).toEqual({ action: 'sleep', secondsLeft: COUNTDOWN_SECONDS });
    await vi.advanceTimersByTimeAsync((COUNTDOWN_SECONDS - 1) * 1000);
    expect(store.countdown?.secondsLeft).toBe(1);
    expect(callsOf(shell, 'power_action')).toEqual([]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(callsOf(shell, 'power_action')).toEqual([{ action: 'sleep' }]);
    expect(store.countdown).toBeNull();
    expect(store.choice).toBe('none');
    await vi.advanceTimersByTimeAsync(COUNTDOWN_SECONDS * 1000);
    expect(callsOf(shell, 'power_action')).toHaveLength(1);
  });

  it('cancel ends the countdown for good and sets the choice back to nothing', async () => {
    const store = await countingDown('shutdown');
    await vi.advanceTimersByTimeAsync(10_000);
    await store.cancel();
    await vi.advanceTimersByTimeAsync(COUNTDOWN_SECONDS * 1000);
    expect(store.countdown).toBeNull();
    expect(store.choice).toBe('none');
    expect(callsOf(shell, 'set_after_queue')).toEqual([{ choice: 'none' }]);
    expect(callsOf(shell, 'power_action')).toEqual([]);
  });

  it('a download added during the countdown ends it and keeps the choice', async () => {
    const store = await countingDown('shutdown');
    const queue = useQueueStore();
    queue.addTask({ id: 'done', title: 'a', progress: 100, speed: '-', status: 'finished' });
    await vi.advanceTimersByTimeAsync(1000);
    expect(store.countdown?.secondsLeft).toBe(COUNTDOWN_SECONDS - 1);
    queue.addTask({ id: 'new', title: 'b', progress: 0, speed: '-', status: 'pending' });
    await vi.advanceTimersByTimeAsync(COUNTDOWN_SECONDS * 1000);
    expect(store.countdown).toBeNull();
    expect(store.choice).toBe('shutdown');
    expect(callsOf(shell, 'power_action')).toEqual([]);
  });

  it('run now acts at once, and a refusal is kept with its reason', async () => {
    shell.setAnswer('power_action', { error: 'Interactive authentication required.' });
    const store = await countingDown('shutdown');
    await store.runNow();
    expect(callsOf(shell, 'power_action')).toEqual([{ action: 'shutdown' }]);
    expect(store.failure).toEqual({ action: 'shutdown', error: { error: 'Interactive authentication required.' } });
    store.dismissFailure();
    expect(store.failure).toBeNull();
  });
});
