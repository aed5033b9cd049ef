import type { FormatSizes } from '@/backend';
import type { SelectOption } from '@/components/AppSelect.vue';
import { choice, currentLocale, t } from '@/i18n';

/** The heights every video is offered when the backend names none (a playlist, an older backend). */
export const DEFAULT_QUALITY_OPTIONS: SelectOption<string>[] = [
  choice('options.best', 'best'),
  { label: '1080p', value: '1080' },
  { label: '720p', value: '720' },
  { label: '480p', value: '480' },
];

const MIB = 1024 * 1024;

/** "about 245 MiB", "about 3.4 MiB", "about 1.2 GiB" in the language shown; "" for a size nobody knows. */
export function approximateSize(bytes: number | null | undefined): string {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes <= 0) return '';
  const mib = bytes / MIB;
  const figure = (value: number, digits: number) =>
    new Intl.NumberFormat(currentLocale(), { minimumFractionDigits: digits, maximumFractionDigits: digits, useGrouping: false }).format(value);
  if (mib >= 1024) return t('options.aboutSize', { size: `${figure(mib / 1024, 1)} GiB` });
  if (mib >= 10) return t('options.aboutSize', { size: `${figure(Math.round(mib), 0)} MiB` });
  return t('options.aboutSize', { size: `${figure(Math.max(mib, 0.1), 1)} MiB` });
}

function withSize(label: string, bytes: number | null | undefined): string {
  const size = approximateSize(bytes);
  return size ? `${label} · ${size}` : label;
}

/**
 * The quality choices of one video: the best always, then only the heights it has,
 * highest first, each with its size when known.
 */
export function qualityOptions(formats: FormatSizes | undefined): SelectOption<string>[] {
  if (!formats || !formats.video.length) return DEFAULT_QUALITY_OPTIONS;
  const heights = [...formats.video].sort((a, b) => b.height - a.height);
  return [
    choice('options.best', 'best'),
    ...heights.map((format) => ({ label: withSize(`${format.height}p`, format.size), value: String(format.height) })),
  ];
}
