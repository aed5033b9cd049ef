import type { ClipSection } from '@/backend';
import { t } from '@/i18n';
import { formatDuration } from './duration';

// The same rules and texts as the backend's (clip.cases.json holds both to them), so a bad
// time is caught before anything starts.
export const BAD_CLIP_TIME = (text: string) => t('clip.badTime', { text });
export const CLIP_TOO_LONG = (text: string) => t('clip.tooLong', { text });
export const CLIP_ORDER = () => t('clip.order');
export const CLIP_PAST_END = (duration: number) => t('clip.pastEnd', { duration: formatDuration(duration) });

/** Every accepted time stays below 1000 hours: more digits would read as Infinity. */
const CLIP_TIME_LIMIT_SECONDS = 1000 * 3600;

const SECONDS = /^\d+(\.\d+)?$/;
const SIXTY = /^[0-5]\d$/;
const SIXTY_WITH_FRACTION = /^[0-5]\d(\.\d+)?$/;

/** Seconds of "h:mm:ss", "m:ss" or a plain number of seconds; null for anything else. */
export function parseClipTime(text: string): number | null {
  const parts = text.split(':');
  if (parts.length === 1) return SECONDS.test(text) ? Number(text) : null;
  if (parts.length > 3 || !/^\d+$/.test(parts[0] ?? '')) return null;
  let seconds = Number(parts[0]);
  for (let i = 1; i < parts.length; i += 1) {
    const part = parts[i] ?? '';
    if (!(i === parts.length - 1 ? SIXTY_WITH_FRACTION : SIXTY).test(part)) return null;
    seconds = seconds * 60 + Number(part);
  }
  return seconds;
}

/** What is wrong with the typed times, or "" when they make a clip (or none at all). */
export function clipProblem(start: string, end: string, duration?: number | null): string {
  const from = start.trim();
  const to = end.trim();
  const startSeconds = from ? parseClipTime(from) : null;
  const endSeconds = to ? parseClipTime(to) : null;
  for (const [text, seconds] of [
    [from, startSeconds],
    [to, endSeconds],
  ] as const) {
    if (!text) continue;
    if (seconds === null) return BAD_CLIP_TIME(text);
    if (!(seconds < CLIP_TIME_LIMIT_SECONDS)) return CLIP_TOO_LONG(text);
  }
  if (startSeconds !== null && endSeconds !== null && startSeconds >= endSeconds) return CLIP_ORDER();
  if (startSeconds !== null && duration && Number.isFinite(duration) && startSeconds >= duration) return CLIP_PAST_END(duration);
  return '';
}

/** The `section` option of the typed times; undefined for the whole video. */
export function clipSection(start: string, end: string): ClipSection | undefined {
  const section: ClipSection = {};
  if (start.trim()) section.start = start.trim();
  if (end.trim()) section.end = end.trim();
  return section.start || section.end ? section : undefined;
}
