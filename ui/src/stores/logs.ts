import { defineStore } from 'pinia';
import { ref, shallowRef } from 'vue';
import { backend, type LogPayload } from '@/backend';
import { STORAGE_LOG_ID, unlogged } from '@/lib/storedFiles';
import { useStoredFilesStore } from '@/stores/storedFiles';

export const MAX_LOG_LINES = 5000;

export interface LogLine {
  id: string;
  taskId: string;
  message: string;
  level: string;
  timestamp: number;
  /** On the backend's own lines: what the page words them by (lib/logs.ts `lineText`). */
  code?: string;
  params?: Record<string, unknown>;
}

/** A line's code and params, where it has them. */
export type LineCode = Pick<LogLine, 'code' | 'params'>;

/** The list after appending `added`, cut to the newest `MAX_LOG_LINES`. */
export function appendCapped<T>(lines: readonly T[], added: readonly T[]): T[] {
  const joined = lines.concat(added);
  return joined.length > MAX_LOG_LINES ? joined.slice(joined.length - MAX_LOG_LINES) : joined;
}

function makeLine(taskId: string, message: string, level: string, coded: LineCode = {}): LogLine {
  const line: LogLine = { id: crypto.randomUUID(), taskId, message, level, timestamp: Date.now() };
  if (coded.code) Object.assign(line, { code: coded.code, params: coded.params ?? {} });
  return line;
}

// A hidden window gets no animation frames; the timer keeps the log current there.
const HIDDEN_FLUSH_MS = 250;

export const useLogsStore = defineStore('logs', () => {
  // Replaced whole on every change: one reactive update per batch instead of per line, and
  // no deep proxies over thousands of lines.
  const logs = shallowRef<LogLine[]>([]);
  const autoScroll = ref(true);
  const scrollTop = ref(0);
  let listening = false;

  let pending: LogLine[] = [];
  let frame: number | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;

  function addLog(taskId: string, message: string, level: string, coded: LineCode = {}): void {
    logs.value = appendCapped(logs.value, [makeLine(taskId, message, level, coded)]);
  }

  function flush(): void {
    if (frame !== undefined) cancelAnimationFrame(frame);
    if (timer !== undefined) clearTimeout(timer);
    frame = timer = undefined;
    if (!pending.length) return;
    const batch = pending;
    pending = [];
    logs.value = appendCapped(logs.value, batch);
  }

  // Lines keep the time they arrived at; only drawing them waits for the next frame.
  function queue(payload: LogPayload): void {
    pending.push(makeLine(payload.id, payload.message, payload.level, payload));
    if (pending.length > MAX_LOG_LINES) pending = pending.slice(pending.length - MAX_LOG_LINES);
    if (frame === undefined && typeof requestAnimationFrame === 'function') frame = requestAnimationFrame(flush);
    if (timer === undefined) timer = setTimeout(flush, HIDDEN_FLUSH_MS);
  }

  async function initListener(): Promise<void> {
    if (listening) return;
    listening = true;
    try {
      backend.listen('download-log', queue);
    } catch (error) {
      console.error('Failed to listen for download logs', error);
    }
    void logFilesMovedAside();
  }

  // A stored file moved aside before the log was listened to (the settings are read first)
  // sent its line to no one; the backend still lists it.
  async function logFilesMovedAside(): Promise<void> {
    const storedFiles = useStoredFilesStore();
    await storedFiles.refresh();
    flush();
    const logged = logs.value.filter((line) => line.taskId === STORAGE_LOG_ID).map((line) => line.message);
    for (const entry of unlogged(storedFiles.setAside, logged)) addLog(STORAGE_LOG_ID, entry.message, 'error', entry);
  }

  function clearLogs(): void {
    pending = [];
    logs.value = [];
  }

  return { logs, autoScroll, scrollTop, addLog, initListener, clearLogs, flush };
});
