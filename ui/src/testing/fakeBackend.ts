// A programmable bridge for Vitest: each command answers through a handler the test sets,
// every call is recorded, and events are emitted synchronously to the subscribers.
import type { Bridge, BridgeEvent } from '../backend';

type Handler = (args: Record<string, unknown>) => unknown;

class FakeBackend implements Bridge {
  calls: Array<{ command: string; args: Record<string, unknown> }> = [];
  private handlers = new Map<string, Handler>();
  private listeners = new Map<string, Set<(event: BridgeEvent) => void>>();

  /** Sets what `command` does; a thrown value becomes the rejection. */
  on(command: string, handler: Handler): this {
    this.handlers.set(command, handler);
    return this;
  }

  /** Makes `command` reject with `reason` (a text, as the shell sends it, unless given an Error). */
  fail(command: string, reason: unknown): this {
    return this.on(command, () => {
      throw reason;
    });
  }

  async invoke(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
    this.calls.push({ command, args });
    const handler = this.handlers.get(command);
    if (!handler) throw `Command ${command} not found`;
    return await handler(args);
  }

  listen(event: string, handler: (event: BridgeEvent) => void): () => void {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    const entry = (e: BridgeEvent) => handler(e);
    set.add(entry);
    return () => set.delete(entry);
  }

  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler({ event, payload });
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  commands(): string[] {
    return this.calls.map((call) => call.command);
  }

  reset(): void {
    this.calls = [];
    this.handlers.clear();
    this.listeners.clear();
  }
}

export const fakeBackend = new FakeBackend();
