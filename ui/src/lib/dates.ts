import { formatDistance } from 'date-fns';
import { enUS, zhCN } from 'date-fns/locale';
import { currentLocale } from '@/i18n';
import { PSEUDO_LOCALE, pseudoText } from '@/lib/pseudo';

/** How long ago or how soon `timestamp` is, seen from `now`, in the language shown. */
export function relativeDate(timestamp: string, now: Date = new Date()): string {
  const moment = new Date(timestamp);
  if (Number.isNaN(moment.getTime())) return '';
  const locale = currentLocale() as string;
  const text = formatDistance(moment, now, { locale: locale === 'zh-CN' ? zhCN : enUS, addSuffix: true });
  return locale === PSEUDO_LOCALE ? pseudoText(text) : text;
}

const RFC3339 = /^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(Z|z|[+-]\d{2}:\d{2})$/;

/**
 * The instant a time stamp denotes as whole seconds since the epoch and nanoseconds, so that
 * stamps with other offsets or more fraction digits than milliseconds still compare exactly.
 * Text of another form goes through the platform's parser.
 */
export function instantOf(timestamp: string): [number, number] {
  const match = RFC3339.exec(timestamp);
  if (!match) {
    const ms = Date.parse(timestamp);
    if (Number.isNaN(ms)) return [Number.NEGATIVE_INFINITY, 0];
    return [Math.floor(ms / 1000), (((ms % 1000) + 1000) % 1000) * 1e6];
  }
  const [, y, mo, d, h, mi, s, fraction = '', zone] = match as unknown as string[];
  let seconds = Date.UTC(+y!, +mo! - 1, +d!, +h!, +mi!, +s!) / 1000;
  if (zone !== 'Z' && zone !== 'z') {
    const sign = zone!.startsWith('-') ? -1 : 1;
    seconds -= sign * (+zone!.slice(1, 3) * 3600 + +zone!.slice(4, 6) * 60);
  }
  const nanos = Number(fraction.slice(0, 9).padEnd(9, '0'));
  return [seconds, nanos];
}

/** A copy of `items`, newest `timestamp` first; equal moments keep their order. */
export function newestFirst<T extends { timestamp: string }>(items: readonly T[]): T[] {
  const keyed = items.map((item) => ({ item, at: instantOf(item.timestamp) }));
  keyed.sort((a, b) => b.at[0] - a.at[0] || b.at[1] - a.at[1]);
  return keyed.map(({ item }) => item);
}

const pad = (value: number) => String(value).padStart(2, '0');

/** "2025-03-07 14:05:09" in local time, or "" when the text is no date. */
export function localDateTime(value: string | null | undefined): string {
  if (!value) return '';
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return '';
  const day = `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
  return `${day} ${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}`;
}
