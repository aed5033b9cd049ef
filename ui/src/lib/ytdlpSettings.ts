import type { CookieSettings, ProxyPasswordKeeping, Settings, SponsorBlockSettings } from '@/backend';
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
  if (keeping === 'this_run') return '系统密钥环不可用：代理密码只在本次运行中保留，不会写入磁盘；下次启动后需要重新输入。';
  if (keeping === 'lost') return '代理密码上次只在那次运行中保留（系统密钥环不可用），现已不在：请重新输入代理密码。';
  return '';
}
