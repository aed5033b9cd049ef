import type { SubtitleChoice } from '@/backend';
import type { SelectOption } from '@/components/AppSelect.vue';
import { choice, t } from '@/i18n';

export type SubtitleMode = 'off' | 'files' | 'embed';

export const SUBTITLE_MODE_OPTIONS: SelectOption<SubtitleMode>[] = [
  choice('subtitles.off', 'off'),
  choice('subtitles.files', 'files'),
  choice('subtitles.embed', 'embed'),
];

export const DEFAULT_SUBTITLE_LANGUAGES = ['zh-Hans', 'zh-Hant', 'en'];

// The languages the catalogues name (languageNames.*); another code reads as itself.
const NAMED_LANGUAGES = new Set([
  'zh-Hans', 'zh-Hant', 'zh-CN', 'zh-TW', 'zh-HK', 'zh', 'en', 'en-US', 'en-GB',
  'ja', 'ko', 'fr', 'de', 'es', 'ru', 'pt', 'it',
]);

function languageName(code: string): string | undefined {
  return NAMED_LANGUAGES.has(code) ? t(`languageNames.${code}`) : undefined;
}

/** "Simplified Chinese (zh-Hans)"; a code without a name reads as itself. */
export function languageLabel(code: string): string {
  const name = languageName(code);
  return name ? t('subtitles.withCode', { name, code }) : code;
}

/** The defaults first, then what the video offers besides, each once. */
export function languageChoices(offered: string[] | undefined): SelectOption<string>[] {
  const codes = [...DEFAULT_SUBTITLE_LANGUAGES, ...(offered ?? [])];
  return [...new Set(codes)].map((code) => ({ label: languageLabel(code), value: code }));
}

/** The `subtitles` option of the choices made; undefined when off or when no language is chosen. */
export function subtitleChoice(mode: SubtitleMode, languages: string[], auto: boolean): SubtitleChoice | undefined {
  if (mode === 'off' || !languages.length) return undefined;
  return { languages: [...languages], embed: mode === 'embed', auto };
}

/** The names alone, for a short line. */
export function languageNames(codes: string[]): string {
  return codes.map((code) => languageName(code) ?? code).join(t('common.listJoin'));
}

/** What the card lists for a video's own subtitles. */
export function offeredSubtitlesText(offered: string[]): string {
  return offered.length ? languageNames(offered) : t('subtitles.none');
}
