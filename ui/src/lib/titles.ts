import { t } from '@/i18n';

// The backend names a video or a list that has no title by these fixed words, which are kept
// as they are in history.json and jobs.json; the page shows them in the user's language.
const FALLBACK_KEYS: Record<string, string> = {
  'Unknown Title': 'fallback.unknownTitle',
  'Unknown Playlist': 'fallback.unknownPlaylist',
};

/** A title as the page shows it. */
export function shownTitle(title: string): string {
  const key = FALLBACK_KEYS[title];
  return key ? t(key) : title;
}
