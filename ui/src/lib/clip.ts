import type { ClipSection } from '@/backend';
import { t } from '@/i18n';

// The same rules and texts as the backend's, so a bad time is caught before anything starts.
export const BAD_CLIP_TIME = (text: string) => t('clip.badTime', { text });
export const CLIP_ORDER = () => t('clip.order');
export const CLIP_PAST_END = () => t('clip.pastEnd');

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
  if (from && startSeconds === null) return BAD_CLIP_TIME(from);
  if (to && endSeconds === null) return BAD_CLIP_TIME(to);
  if (startSeconds !== null && endSeconds !== null && startSeconds >= endSeconds) return CLIP_ORDER();
  if (startSeconds !== null && duration && startSeconds >= duration) return CLIP_PAST_END();
  return '';
}

/** The `section` option of the typed times; undefined for the whole video. */
export function clipSection(start: string, end: string): ClipSection | undefined {
  const section: ClipSection = {};
  if (start.trim()) section.start = start.trim();
  if (end.trim()) section.end = end.trim();
  return section.start || section.end ? section : undefined;
}
