// The pages' one translator. Catalogues are precompiled at build time (vite.config.ts), so the
// runtime never compiles a message: the content policy allows no eval.
import { createI18n } from 'vue-i18n';
import en from './locales/en.json';
import zhCN from './locales/zh-CN.json';
import { resolveLanguage, systemLanguages, type Locale } from './lib/language';
import { mapMessageTexts, PSEUDO_LOCALE, pseudoText } from './lib/pseudo';

export type { Locale };

// The source catalogue: every key is written there first, and a missing text falls back to it.
const SOURCE_LOCALE: Locale = 'zh-CN';

type Messages = typeof zhCN;

export const i18n = createI18n<[Messages], Locale, false>({
  legacy: false,
  locale: SOURCE_LOCALE,
  fallbackLocale: SOURCE_LOCALE,
  messages: { 'zh-CN': zhCN, en } as Record<Locale, Messages>,
  missingWarn: false,
  fallbackWarn: false,
});

/** The translator for code outside components; reactive, so a computed text follows the language. */
export const t = i18n.global.t;

export function currentLocale(): Locale {
  return i18n.global.locale.value;
}

/** Speaks the language `setting` resolves to, at once, and tells the document so. */
export function applyLanguage(setting: unknown, languages: readonly string[] = systemLanguages()): void {
  if (setting === PSEUDO_LOCALE) {
    speakPseudo();
    return;
  }
  const locale = resolveLanguage(setting, languages);
  i18n.global.locale.value = locale;
  if (typeof document !== 'undefined') document.documentElement.lang = locale;
}

// The layout check's locale, made from the English catalogue when first asked for.
function speakPseudo(): void {
  const global = i18n.global as unknown as {
    locale: { value: string };
    availableLocales: string[];
    setLocaleMessage(locale: string, messages: unknown): void;
    getLocaleMessage(locale: string): unknown;
  };
  if (!global.availableLocales.includes(PSEUDO_LOCALE))
    global.setLocaleMessage(PSEUDO_LOCALE, mapMessageTexts(global.getLocaleMessage('en'), pseudoText));
  global.locale.value = PSEUDO_LOCALE;
  if (typeof document !== 'undefined') document.documentElement.lang = 'en';
}

/** A choice whose label is read in the language shown whenever it is drawn. */
export function choice<V>(key: string, value: V): { readonly label: string; readonly value: V } {
  return {
    get label() {
      return t(key);
    },
    value,
  };
}
