// Which language the pages speak. Pure, so that the splash page (which loads no framework)
// and the main page decide alike.

export type Locale = 'zh-CN' | 'en';

/**
 * The language for a `language` setting: a chosen one as it is; `system` (and any value a
 * later version may store) Chinese when any of the user's languages is Chinese, English
 * otherwise.
 */
export function resolveLanguage(setting: unknown, systemLanguages: readonly string[]): Locale {
  if (setting === 'zh-CN' || setting === 'en') return setting;
  return systemLanguages.some((language) => /^zh(?:[-_]|$)/i.test(language)) ? 'zh-CN' : 'en';
}

/** The user's UI languages as the web view reports them (the shells pass the system's). */
export function systemLanguages(): readonly string[] {
  if (typeof navigator === 'undefined') return [];
  return navigator.languages?.length ? navigator.languages : [navigator.language];
}

export type LanguageSetting = 'system' | Locale;

/** The choice a record holds: absent (an earlier version) or unknown reads as `system`. */
export function languageSetting(record: { language?: string }): LanguageSetting {
  const { language } = record;
  return language === 'zh-CN' || language === 'en' ? language : 'system';
}
