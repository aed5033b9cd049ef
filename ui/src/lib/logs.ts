import { format } from 'date-fns';
import { choice } from '@/i18n';
import { errorText } from './errors';

export type LevelFilter = 'all' | 'info' | 'error';

export const LEVEL_FILTERS: ReadonlyArray<{ label: string; value: LevelFilter }> = [
  choice('logs.levels.all', 'all'),
  choice('logs.levels.info', 'info'),
  choice('logs.levels.error', 'error'),
];

export interface FilterableLine {
  taskId: string;
  /** As the backend sent it: a tool's own words, or the backend's line in Chinese. */
  message: string;
  level: string;
  /** A line of the backend's own, worded by the page in the user's language. */
  code?: string;
  params?: Record<string, unknown>;
}

/** What the log shows of a line: the backend's own lines in the user's language. */
export function lineText(line: FilterableLine): string {
  return line.code ? errorText({ code: line.code, params: line.params, error: line.message }) : line.message;
}

/**
 * Whether a line passes the level filter and the search: the line as shown and as sent are
 * compared in lower case, the task id exactly as typed.
 */
export function lineMatches(line: FilterableLine, level: LevelFilter, search: string): boolean {
  if (level !== 'all' && line.level !== level) return false;
  if (!search) return true;
  const wanted = search.toLowerCase();
  return line.message.toLowerCase().includes(wanted) || (!!line.code && lineText(line).toLowerCase().includes(wanted)) || line.taskId.includes(search);
}

/** The lines that pass, in their order; the same array when nothing filters. */
export function filterLines<T extends FilterableLine>(lines: readonly T[], level: LevelFilter, search: string): readonly T[] {
  if (level === 'all' && !search) return lines;
  return lines.filter((line) => lineMatches(line, level, search));
}

/** Local time as 2025-03-07 09:04:05. */
export function formatLogTime(timestamp: number): string {
  return format(timestamp, 'yyyy-MM-dd HH:mm:ss');
}

/** The log area counts as "at the bottom" within this many pixels. */
export const AUTO_SCROLL_SLACK_PX = 20;

export function isNearBottom(scrollTop: number, clientHeight: number, scrollHeight: number): boolean {
  return scrollTop + clientHeight >= scrollHeight - AUTO_SCROLL_SLACK_PX;
}

export interface ScrollGeometry {
  scrollTop: number;
  clientHeight: number;
  scrollHeight: number;
}

/**
 * Whether the view follows new lines after a scroll that moved it from `previousTop`. Only a
 * move upwards stops following: a jump to the end still being laid out, or rows that turned
 * out taller than estimated, leave the view short of the end without anyone scrolling away.
 * Reaching the end resumes following.
 */
export function followsAfterScroll(following: boolean, previousTop: number, now: ScrollGeometry): boolean {
  if (isNearBottom(now.scrollTop, now.clientHeight, now.scrollHeight)) return true;
  return following && now.scrollTop >= previousTop;
}
