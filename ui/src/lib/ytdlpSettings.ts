import type { CookieSettings, Settings, SponsorBlockSettings } from '@/backend';
import type { SelectOption } from '@/components/AppSelect.vue';
import { DEFAULT_FILENAME_TEMPLATE } from './filenameTemplate';

// The settings every yt-dlp run gets, read from a record that may come from an earlier
// version without them: a missing member is its default, as the backend reads it.

export const DEFAULT_COOKIES: CookieSettings = { source: 'none', browser: 'firefox', profile: '', file: '' };
export const DEFAULT_SPONSORBLOCK: SponsorBlockSettings = { mode: 'off', categories: ['sponsor'] };

export const COOKIE_SOURCES: SelectOption<CookieSettings['source']>[] = [
  { label: '不使用', value: 'none' },
  { label: '从浏览器读取', value: 'browser' },
  { label: 'Cookie 文件', value: 'file' },
];

export const COOKIE_BROWSERS: SelectOption<CookieSettings['browser']>[] = [
  { label: 'Firefox', value: 'firefox' },
  { label: 'Chrome', value: 'chrome' },
  { label: 'Chromium', value: 'chromium' },
  { label: 'Edge', value: 'edge' },
  { label: 'Brave', value: 'brave' },
];

export const SPONSORBLOCK_MODES: SelectOption<SponsorBlockSettings['mode']>[] = [
  { label: '关闭', value: 'off' },
  { label: '标记为章节', value: 'mark' },
  { label: '删除片段', value: 'remove' },
];

export const SPONSORBLOCK_CATEGORIES: SelectOption<string>[] = [
  { label: '赞助广告', value: 'sponsor' },
  { label: '开场动画', value: 'intro' },
  { label: '片尾', value: 'outro' },
  { label: '自我推广', value: 'selfpromo' },
  { label: '预告与回顾', value: 'preview' },
  { label: '题外话', value: 'filler' },
  { label: '互动提醒（点赞、订阅）', value: 'interaction' },
  { label: '音乐中的非音乐部分', value: 'music_offtopic' },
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

export function filenameTemplate(settings: Settings): string {
  return settings.filename_template ?? DEFAULT_FILENAME_TEMPLATE;
}
