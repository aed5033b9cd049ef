import type { CookieSettings, ProxyPasswordKeeping, Settings, SponsorBlockSettings } from '@/backend';
import type { SelectOption } from '@/components/AppSelect.vue';
import { DEFAULT_FILENAME_TEMPLATE } from './filenameTemplate';
import { choice, t } from '@/i18n';

// The settings every yt-dlp run gets, read from a record that may come from an earlier
// version without them: a missing member is its default, as the backend reads it.

export const DEFAULT_COOKIES: CookieSettings = { source: 'none', browser: 'firefox', profile: '', file: '' };
export const DEFAULT_SPONSORBLOCK: SponsorBlockSettings = { mode: 'off', categories: ['sponsor'] };

export const COOKIE_SOURCES: SelectOption<CookieSettings['source']>[] = [
  choice('ytdlp.sources.none', 'none'),
  choice('ytdlp.sources.browser', 'browser'),
  choice('ytdlp.sources.file', 'file'),
];

export const COOKIE_BROWSERS: SelectOption<CookieSettings['browser']>[] = [
  { label: 'Firefox', value: 'firefox' },
  { label: 'Chrome', value: 'chrome' },
  { label: 'Chromium', value: 'chromium' },
  { label: 'Edge', value: 'edge' },
  { label: 'Brave', value: 'brave' },
];

export const SPONSORBLOCK_MODES: SelectOption<SponsorBlockSettings['mode']>[] = [
  choice('ytdlp.modes.off', 'off'),
  choice('ytdlp.modes.mark', 'mark'),
  choice('ytdlp.modes.remove', 'remove'),
];

export const SPONSORBLOCK_CATEGORIES: SelectOption<string>[] = [
  choice('ytdlp.category.sponsor', 'sponsor'),
  choice('ytdlp.category.intro', 'intro'),
  choice('ytdlp.category.outro', 'outro'),
  choice('ytdlp.category.selfpromo', 'selfpromo'),
  choice('ytdlp.category.preview', 'preview'),
  choice('ytdlp.category.filler', 'filler'),
  choice('ytdlp.category.interaction', 'interaction'),
  choice('ytdlp.category.music_offtopic', 'music_offtopic'),
];

export function cookieSettings(settings: Settings): CookieSettings {
  return { ...DEFAULT_COOKIES, ...settings.cookies };
}

export function sponsorblockSettings(settings: Settings): SponsorBlockSettings {
  return { ...DEFAULT_SPONSORBLOCK, ...settings.sponsorblock };
}

export function embedsMetadata(settings: Settings): boolean {
  return settings.embed_metadata ?? true;
}

export function rateLimit(settings: Settings): string {
  return settings.rate_limit ?? '';
}

export function proxyAddress(settings: Settings): string {
  return settings.proxy ?? '';
}

export function filenameTemplate(settings: Settings): string {
  return settings.filename_template ?? DEFAULT_FILENAME_TEMPLATE;
}

/** What the Settings page says beside the proxy about where its password is kept, or "". */
export function proxyPasswordNotice(keeping: ProxyPasswordKeeping): string {
  if (keeping === 'this_run') return t('ytdlp.passwordThisRun');
  if (keeping === 'lost') return t('ytdlp.passwordLost');
  return '';
}
