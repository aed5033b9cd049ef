import { format } from 'date-fns';
import { choice } from '@/i18n';

export type LevelFilter = 'all' | 'info' | 'error';

export const LEVEL_FILTERS: ReadonlyArray<{ label: string; value: LevelFilter }> = [
  choice('logs.levels.all', 'all'),
  choice('logs.levels.info', 'info'),
  choice('logs.levels.error', 'error'),
];

export interface FilterableLine {
  taskId: string;
  message: string;
  level: string;
}

/**
 * Whether a line passes the level filter and the search: the message is compared in lower
 * case, the task id exactly as typed.
 */
export function lineMatches(line: FilterableLine, level: LevelFilter, search: string): boolean {
  if (level !== 'all' && line.level !== level) return false;
  if (!search) return true;
  return line.message.toLowerCase().includes(search.toLowerCase()) || line.taskId.includes(search);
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
