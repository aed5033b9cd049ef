import type { CheckInterval, DownloadOptions, Subscription, SubscriptionFilters, SubscriptionForm } from '@/backend';
import { DEFAULT_SUBTITLE_LANGUAGES, type SubtitleMode } from './subtitles';
import { localDateTime } from './dates';

export const INTERVAL_OPTIONS: { label: string; value: CheckInterval }[] = [
  { label: '每小时', value: 'hourly' },
  { label: '每 6 小时', value: 'every_6_hours' },
  { label: '每天', value: 'daily' },
  { label: '仅手动', value: 'manual' },
];

export function intervalLabel(interval: string): string {
  return INTERVAL_OPTIONS.find((option) => option.value === interval)?.label ?? interval;
}

export function emptyFilters(): SubscriptionFilters {
  return { title_contains: '', title_excludes: '', min_seconds: null, max_seconds: null, published_after: '', skip_live: false };
}

export function emptyForm(folder: string): SubscriptionForm {
  return {
    url: '',
    name: '',
    options: { is_audio_only: false, quality: 'best', output_path: folder, output_format: 'mp4' },
    interval: 'daily',
    filters: emptyFilters(),
    from_now_on: true,
  };
}

/** The form of an existing subscription, for editing it. */
export function formOf(subscription: Subscription): SubscriptionForm {
  return {
    url: subscription.url,
    name: subscription.name,
    options: { ...subscription.options },
    interval: subscription.interval,
    filters: { ...emptyFilters(), ...subscription.filters },
  };
}

/** The subtitle controls for a subscription's stored options, as the Download page has them. */
export function subtitleFields(options: DownloadOptions): { mode: SubtitleMode; languages: string[]; auto: boolean } {
  const chosen = options.subtitles;
  if (!chosen) return { mode: 'off', languages: [...DEFAULT_SUBTITLE_LANGUAGES], auto: false };
  return { mode: chosen.embed ? 'embed' : 'files', languages: [...chosen.languages], auto: chosen.auto };
}

/** Minutes as the user types them ("", "5", "1.5") into the seconds the filters hold; null for none, NaN for no number. */
export function minutesToSeconds(text: string): number | null {
  const trimmed = text.trim();
  if (!trimmed) return null;
  const minutes = Number(trimmed);
  return Number.isFinite(minutes) && minutes >= 0 ? Math.round(minutes * 60) : Number.NaN;
}

export function secondsToMinutes(seconds: number | null): string {
  return seconds === null ? '' : String(Math.round((seconds / 60) * 100) / 100);
}

/** The line under a subscription's name: its state, its last and next check. */
export function checkLine(subscription: Subscription): string {
  const parts: string[] = [];
  if (subscription.paused) parts.push('已暂停');
  parts.push(subscription.last_check ? `上次检查 ${localDateTime(subscription.last_check)}` : '尚未检查');
  if (!subscription.paused && subscription.next_check) parts.push(`下次检查 ${localDateTime(subscription.next_check)}`);
  else if (!subscription.paused && subscription.interval === 'manual') parts.push('仅手动检查');
  return parts.join(' · ');
}

/** What the last check found, or why it failed, in words. */
export function outcomeLine(subscription: Subscription): { text: string; failed: boolean } {
  if (subscription.last_outcome === 'rate_limited') {
    return { text: `网站拒绝了过于频繁的请求，稍后再试：${subscription.last_error}`, failed: true };
  }
  if (subscription.last_outcome === 'failed') return { text: `检查失败：${subscription.last_error}`, failed: true };
  if (!subscription.last_check) {
    return { text: subscription.first_check_marks_seen ? '首次检查时只记下现有视频，之后的新视频才会下载' : '首次检查时下载全部视频', failed: false };
  }
  const found = subscription.last_found ? `上次发现 ${subscription.last_found} 个新视频` : '上次没有发现新视频';
  return { text: `${found} · 共下载 ${subscription.total_found} 个`, failed: false };
}
