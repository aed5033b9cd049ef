import type { CheckInterval, DownloadOptions, Subscription, SubscriptionFilters, SubscriptionForm } from '@/backend';
import type { SelectOption } from '@/components/AppSelect.vue';
import { DEFAULT_SUBTITLE_LANGUAGES, type SubtitleMode } from './subtitles';
import { localDateTime } from './dates';
import { errorText, type CodedError } from './errors';
import { choice, t } from '@/i18n';

export const INTERVAL_OPTIONS: SelectOption<CheckInterval>[] = [
  choice('subscriptions.intervals.hourly', 'hourly'),
  choice('subscriptions.intervals.every_6_hours', 'every_6_hours'),
  choice('subscriptions.intervals.daily', 'daily'),
  choice('subscriptions.intervals.manual', 'manual'),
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
  if (subscription.paused) parts.push(t('subscriptions.paused'));
  parts.push(
    subscription.last_check
      ? t('subscriptions.lastCheck', { when: localDateTime(subscription.last_check) })
      : t('subscriptions.neverChecked'),
  );
  if (!subscription.paused && subscription.next_check)
    parts.push(t('subscriptions.nextCheck', { when: localDateTime(subscription.next_check) }));
  else if (!subscription.paused && subscription.interval === 'manual') parts.push(t('subscriptions.manualOnly'));
  return parts.join(' · ');
}

/** Why the last check failed, from its code when it has one, else the backend's text. */
export function lastErrorText(subscription: Subscription): string {
  return errorText({ code: subscription.last_error_code, params: subscription.last_error_params, error: subscription.last_error });
}

/** What the last check found, or why it failed, in words. */
export function outcomeLine(subscription: Subscription): { text: string; failed: boolean } {
  if (subscription.last_outcome === 'rate_limited') {
    return { text: t('subscriptions.rateLimited', { reason: lastErrorText(subscription) }), failed: true };
  }
  if (subscription.last_outcome === 'failed')
    return { text: t('subscriptions.checkFailed', { reason: lastErrorText(subscription) }), failed: true };
  if (!subscription.last_check) {
    const first = subscription.first_check_marks_seen ? 'subscriptions.firstMarksSeen' : 'subscriptions.firstDownloadsAll';
    return { text: t(first), failed: false };
  }
  const found = subscription.last_found
    ? t('subscriptions.found', { count: subscription.last_found })
    : t('subscriptions.foundNone');
  return { text: `${found} · ${t('subscriptions.totalFound', { count: subscription.total_found })}`, failed: false };
}

/**
 * What was refused on the subscriptions page, kept as the backend said it so that a change of
 * language rewords it: minutes the form could not read, a command's refusal, or the list that
 * did not load.
 */
export type Refusal = { kind: 'minutes' } | { kind: 'refused'; error: CodedError } | { kind: 'load'; error: CodedError };

export function refusalText(refusal: Refusal | null): string {
  if (!refusal) return '';
  if (refusal.kind === 'minutes') return t('subscriptions.minutesRefused');
  if (refusal.kind === 'load') return t('subscriptions.loadFailed', { reason: errorText(refusal.error) });
  return errorText(refusal.error);
}
