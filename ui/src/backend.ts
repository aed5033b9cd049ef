// The one module that reaches the shell. Pages and stores call `backend`'s typed functions,
// one per command of protocol.json; tests run it against the fake shell of testing/.
import { COMMAND_KEYS, type Commands, type EventName, type EventPayloads } from './protocol.gen';

// Every record, command and event of the protocol, written from protocol.json at build time.
export type * from './protocol.gen';

type CamelCase<S extends string> = S extends `${infer Head}_${infer Tail}` ? `${Head}${Capitalize<CamelCase<Tail>>}` : S;
/** A command's page function: `fetch_metadata` → `fetchMetadata`, `shell:pick_folder` → `pickFolder`. */
export type FunctionName<C extends string> = CamelCase<C extends `shell:${infer Rest}` ? Rest : C>;

export function functionName(command: string): string {
  const [head = '', ...tail] = command.replace(/^shell:/, '').split('_');
  return head + tail.map((part) => part.charAt(0).toUpperCase() + part.slice(1)).join('');
}

export interface BridgeEvent<P = unknown> {
  event: string;
  payload: P;
}

/** What the shell puts on `window.__VIDLARK__`. */
export interface Bridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: BridgeEvent) => void): () => void;
}

declare global {
  interface Window {
    __VIDLARK__?: Bridge;
  }
}

/**
 * The shell rejects with the command's error text (a string) or with an Error carrying it;
 * callers always get an Error whose message is that text.
 */
export function toError(reason: unknown): Error {
  if (reason instanceof Error) return reason;
  if (typeof reason === 'string') return new Error(reason);
  if (reason && typeof reason === 'object' && typeof (reason as { message?: unknown }).message === 'string') {
    return new Error((reason as { message: string }).message);
  }
  return new Error(reason === undefined || reason === null ? '' : String(reason));
}

/** One typed function per command of protocol.json, and `listen` for its events. */
export type Backend = {
  [C in keyof Commands as FunctionName<C>]: (...args: Parameters<Commands[C]>) => Promise<ReturnType<Commands[C]>>;
} & {
  listen<E extends EventName>(event: E, handler: (payload: EventPayloads[E]) => void): () => void;
};

/** Every command the pages call, over any bridge, built from protocol.json. */
export function createBackend(bridge: () => Bridge): Backend {
  async function invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    try {
      return await bridge().invoke(command, args);
    } catch (reason) {
      throw toError(reason);
    }
  }

  const api: Record<string, unknown> = {
    listen: (event: string, handler: (payload: unknown) => void) => bridge().listen(event, ({ payload }) => handler(payload)),
  };
  for (const [command, keys] of Object.entries(COMMAND_KEYS)) {
    api[functionName(command)] = (...values: unknown[]) =>
      invoke(command, Object.fromEntries(keys.map((key, index) => [key, values[index]])));
  }
  return api as Backend;
}

// Under `vite dev` the entries install a fake shell first (testing/devShell.ts).
function shellBridge(): Bridge {
  const bridge = window.__VIDLARK__;
  if (!bridge) throw new Error('The application shell is not available');
  return bridge;
}

export const backend = createBackend(shellBridge);
