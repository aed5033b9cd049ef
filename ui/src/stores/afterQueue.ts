import { defineStore } from 'pinia';
import { computed, ref, watch } from 'vue';
import { backend, type AfterQueue, type PowerAction } from '@/backend';
import { codedError, type CodedError } from '@/lib/errors';
import { stateOf } from '@/lib/taskRows';
import { useQueueStore } from './queue';

/** How long the user has to stop a sleep or shut-down once the queue is done. */
export const COUNTDOWN_SECONDS = 60;

export interface Countdown {
  action: PowerAction;
  secondsLeft: number;
}

export interface PowerFailure {
  action: PowerAction;
  /** Kept coded, so that a change of language rewords it on screen. */
  error: CodedError;
}

const UNDERWAY = new Set(['running', 'waiting']);

/**
 * What happens once the queue has worked itself empty. The backend keeps the choice for as
 * long as the application runs and decides when the queue is done; the page counts down to a
 * sleep or shut-down, which the user can stop, and which a new download stops too.
 */
export const useAfterQueueStore = defineStore('afterQueue', () => {
  const choice = ref<AfterQueue>('none');
  const countdown = ref<Countdown | null>(null);
  const failure = ref<PowerFailure | null>(null);
  const queue = useQueueStore();
  let timer: ReturnType<typeof setInterval> | undefined;
  let listening = false;

  function stopTimer(): void {
    if (timer !== undefined) clearInterval(timer);
    timer = undefined;
    countdown.value = null;
  }

  async function load(): Promise<void> {
    if (!listening) {
      listening = true;
      try {
        backend.listen('queue-emptied', ({ action }) => start(action));
      } catch (error) {
        console.error('Failed to listen for the end of the queue', error);
      }
    }
    try {
      choice.value = await backend.getAfterQueue();
    } catch (error) {
      console.error('Failed to read what happens after the queue', error);
    }
  }

  async function choose(next: AfterQueue): Promise<void> {
    const before = choice.value;
    choice.value = next;
    try {
      await backend.setAfterQueue(next);
    } catch (error) {
      choice.value = before;
      console.error('Failed to set what happens after the queue', error);
    }
  }

  function start(action: PowerAction): void {
    stopTimer();
    failure.value = null;
    countdown.value = { action, secondsLeft: COUNTDOWN_SECONDS };
    timer = setInterval(() => {
      if (!countdown.value) return;
      countdown.value.secondsLeft -= 1;
      if (countdown.value.secondsLeft <= 0) void runNow();
    }, 1000);
  }

  /** 取消: no sleep or shut-down now, nor after the next downloads. */
  async function cancel(): Promise<void> {
    stopTimer();
    await choose('none');
  }

  /** 立即执行, and the countdown's end. The backend forgets the choice as it carries it out. */
  async function runNow(): Promise<void> {
    const action = countdown.value?.action;
    if (!action) return;
    stopTimer();
    choice.value = 'none';
    try {
      await backend.powerAction(action);
    } catch (error) {
      failure.value = { action, error: codedError(error) };
    }
  }

  function dismissFailure(): void {
    failure.value = null;
  }

  // A download started during the countdown means the queue is not done after all; the choice
  // stays, for when it is.
  const underway = computed(() => queue.tasks.some((task) => UNDERWAY.has(stateOf(task.status).tone)));
  watch(underway, (now) => {
    if (now && countdown.value) stopTimer();
  });

  return { choice, countdown, failure, load, choose, cancel, runNow, dismissFailure };
});
