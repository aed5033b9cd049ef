import { t } from '@/i18n';
// The download settings of the Settings page: how many downloads run at once, and whether
// an ended one is notified.

export const MIN_CONCURRENT = 1;
export const MAX_CONCURRENT = 10;
export const DEFAULT_CONCURRENT = 3;
/** The backend's own words for a refused limit, so the page says the same before asking. */
export const CONCURRENT_REFUSED = () => t('settings.concurrentRefused');

/** The limit a field's text names, or null for anything but a whole number from 1 to 10. */
export function concurrentDownloads(text: string): number | null {
  if (!/^\s*\d+\s*$/.test(text)) return null;
  const value = Number(text);
  return value >= MIN_CONCURRENT && value <= MAX_CONCURRENT ? value : null;
}

/** The limit one step up or down from the field's text, kept in range; a text that names no
    limit steps from the stored one. */
export function steppedLimit(text: string, step: 1 | -1, stored: number): number {
  const from = concurrentDownloads(text) ?? stored;
  return Math.min(MAX_CONCURRENT, Math.max(MIN_CONCURRENT, from + step));
}

/** A record of an earlier version has neither member. */
export function storedLimit(value: unknown): number {
  return typeof value === 'number' ? value : DEFAULT_CONCURRENT;
}

export function notificationsOn(value: unknown): boolean {
  return value !== false;
}

/** Whether a playlist's entries downloaded before start unticked: on unless turned off. */
export function skipsDownloaded(value: unknown): boolean {
  return value !== false;
}
