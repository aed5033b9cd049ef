// The one stand-in for the shell's `window.__VIDLARK__`: the Vitest suite (testing/fakeShell.ts),
// the browser suite, `vite dev` (testing/devScript.ts) and the page benchmarks all install it.
// It is driven by data so that it can be handed to a browser as an init script (Playwright
// serialises `installFakeBridge` with its argument). It records every call, answers from a
// script and emits events on request through `window.__VIDLARK_FAKE__`.
//
// `installFakeBridge` must stay self-contained: no imports but types, no helpers outside its body.
import type { CommandName, EventName } from '../backend';

/** One answer: a value, an error text (with the code the backend gives some), or held until the test releases it. */
export type FakeAnswer =
  | { ok: unknown; delayMs?: number }
  | { error: string; code?: string; params?: Record<string, string>; detail?: string; delayMs?: number }
  | { hold: true };

export type FakeAnswers = { [C in CommandName]?: FakeAnswer | FakeAnswer[] };

export interface FakeScript {
  /** Answers per command; a list answers successive calls in turn, its last entry repeating. */
  answers?: FakeAnswers;
  /** Reject with the text itself (today's shell) instead of an Error carrying it. */
  rejectWithStrings?: boolean;
}

export interface FakeCall {
  command: string;
  args: Record<string, unknown>;
  at: number;
  /**
   * The page has its answer. Whatever the page does with it without waiting on something else
   * is done by the time a later task reads this as true, so a test can wait for it before
   * checking that nothing happened.
   */
  answered: boolean;
}

export interface FakeControl {
  calls: FakeCall[];
  /** Subscriptions made so far, per event name (also those removed again). */
  subscriptions: Record<string, number>;
  emit(event: EventName, payload: unknown): void;
  emitMany(event: EventName, payloads: unknown[]): void;
  setAnswer(command: CommandName, answer: FakeAnswer | FakeAnswer[]): void;
  /** Answers the oldest held call of `command`; false when none is waiting. */
  release(command: CommandName, answer: FakeAnswer): boolean;
  held(command: CommandName): number;
}

declare global {
  interface Window {
    __VIDLARK_FAKE__?: FakeControl;
  }
}

export function installFakeBridge(script: FakeScript): void {
  const answers: Record<string, unknown> = Object.assign({}, script.answers ?? {});
  // Answers travel as JSON, as they do from the shell: a page that changes what it got never
  // changes the next answer.
  const overTheWire = (value: unknown) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
  const used: Record<string, number> = {};
  const listeners: Record<string, Set<{ handler: (event: unknown) => void }>> = {};
  const held: Record<string, Array<(answer: FakeAnswer) => void>> = {};
  const calls: FakeCall[] = [];
  const subscriptions: Record<string, number> = {};

  const nextAnswer = (command: string): FakeAnswer => {
    const entry = answers[command];
    if (entry === undefined) return { error: 'Command ' + command + ' not found' };
    if (!Array.isArray(entry)) return entry as FakeAnswer;
    const index = Math.min(used[command] ?? 0, entry.length - 1);
    used[command] = (used[command] ?? 0) + 1;
    return entry[index] as FakeAnswer;
  };

  // As the shell rejects: an Error with the text, and a failure's code, params and detail.
  const rejection = ({ error, code, params, detail }: { error: string; code?: string; params?: Record<string, string>; detail?: string }) =>
    code === undefined ? new Error(error) : Object.assign(new Error(error), { code, params: params ?? {}, detail: detail ?? '' });

  const settle = (answer: FakeAnswer, call: FakeCall, resolve: (v: unknown) => void, reject: (e: unknown) => void) => {
    const finish = () => {
      if ('error' in answer) reject(script.rejectWithStrings ? answer.error : rejection(answer));
      else if ('ok' in answer) resolve(overTheWire(answer.ok));
      else return;
      call.answered = true;
    };
    const delay = 'delayMs' in answer ? answer.delayMs : undefined;
    if (delay) setTimeout(finish, delay);
    else finish();
  };

  const invoke = (command: string, args?: Record<string, unknown>) =>
    new Promise((resolve, reject) => {
      const call: FakeCall = { command: String(command), args: JSON.parse(JSON.stringify(args ?? {})), at: Date.now(), answered: false };
      calls.push(call);
      const answer = nextAnswer(command);
      if ('hold' in answer) {
        (held[command] ??= []).push((later) => settle(later, call, resolve, reject));
        return;
      }
      // Answers arrive on a later task, as they do from the shell.
      setTimeout(() => settle(answer, call, resolve, reject), 0);
    });

  const listen = (event: string, handler: (event: unknown) => void) => {
    const entry = { handler };
    (listeners[event] ??= new Set()).add(entry);
    subscriptions[event] = (subscriptions[event] ?? 0) + 1;
    return () => {
      listeners[event]?.delete(entry);
    };
  };

  const emit = (event: string, payload: unknown) => {
    for (const { handler } of [...(listeners[event] ?? [])]) {
      try {
        handler({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
  };

  const control: FakeControl = {
    calls,
    subscriptions,
    emit,
    emitMany: (event, payloads) => payloads.forEach((payload) => emit(event, payload)),
    setAnswer: (command, answer) => {
      answers[command] = answer;
      used[command] = 0;
    },
    release: (command, answer) => {
      const waiting = held[command]?.shift();
      if (!waiting) return false;
      waiting(answer);
      return true;
    },
    held: (command) => held[command]?.length ?? 0,
  };

  Object.defineProperty(window, '__VIDLARK__', {
    value: Object.freeze({ invoke, listen }),
    configurable: true,
  });
  Object.defineProperty(window, '__VIDLARK_FAKE__', { value: control, configurable: true });
}
