import type { FormatSizes } from '@/backend';
import type { SelectOption } from '@/components/AppSelect.vue';

/** The heights every video is offered when the backend names none (a playlist, an older backend). */
export const DEFAULT_QUALITY_OPTIONS: SelectOption<string>[] = [
  { label: '最佳画质', value: 'best' },
  { label: '1080p', value: '1080' },
  { label: '720p', value: '720' },
  { label: '480p', value: '480' },
];

const MIB = 1024 * 1024;

/** "约 245 MiB", "约 3.4 MiB", "约 1.2 GiB"; "" for a size nobody knows. */
export function approximateSize(bytes: number | null | undefined): string {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes <= 0) return '';
  const mib = bytes / MIB;
  if (mib >= 1024) return `约 ${(mib / 1024).toFixed(1)} GiB`;
  if (mib >= 10) return `约 ${Math.round(mib)} MiB`;
  return `约 ${Math.max(mib, 0.1).toFixed(1)} MiB`;
}

function withSize(label: string, bytes: number | null | undefined): string {
  const size = approximateSize(bytes);
  return size ? `${label} · ${size}` : label;
}

/**
 * The quality choices of one video: "最佳画质" always, then only the heights it has,
 * highest first, each with its size when known.
 */
export function qualityOptions(formats: FormatSizes | undefined): SelectOption<string>[] {
  if (!formats || !formats.video.length) return DEFAULT_QUALITY_OPTIONS;
  const heights = [...formats.video].sort((a, b) => b.height - a.height);
  return [
    { label: '最佳画质', value: 'best' },
    ...heights.map((format) => ({ label: withSize(`${format.height}p`, format.size), value: String(format.height) })),
  ];
}
