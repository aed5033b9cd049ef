import type { SubtitleChoice } from '@/backend';
import type { SelectOption } from '@/components/AppSelect.vue';

export type SubtitleMode = 'off' | 'files' | 'embed';

export const SUBTITLE_MODE_OPTIONS: SelectOption<SubtitleMode>[] = [
  { label: '不要字幕', value: 'off' },
  { label: '字幕文件 (.srt)', value: 'files' },
  { label: '嵌入视频', value: 'embed' },
];

export const DEFAULT_SUBTITLE_LANGUAGES = ['zh-Hans', 'zh-Hant', 'en'];

const LANGUAGE_NAMES: Record<string, string> = {
  'zh-Hans': '简体中文',
  'zh-Hant': '繁体中文',
  'zh-CN': '简体中文 (中国)',
  'zh-TW': '繁体中文 (台湾)',
  'zh-HK': '繁体中文 (香港)',
  zh: '中文',
  en: '英语',
  'en-US': '英语 (美国)',
  'en-GB': '英语 (英国)',
  ja: '日语',
  ko: '韩语',
  fr: '法语',
  de: '德语',
  es: '西班牙语',
  ru: '俄语',
  pt: '葡萄牙语',
  it: '意大利语',
};

/** "简体中文 (zh-Hans)"; a code without a name reads as itself. */
export function languageLabel(code: string): string {
  const name = LANGUAGE_NAMES[code];
  return name ? `${name} (${code})` : code;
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

/** "简体中文、英语": the names alone, for a short line. */
export function languageNames(codes: string[]): string {
  return codes.map((code) => LANGUAGE_NAMES[code] ?? code).join('、');
}

/** What the card lists for a video's own subtitles. */
export function offeredSubtitlesText(offered: string[]): string {
  return offered.length ? languageNames(offered) : '无字幕';
}
