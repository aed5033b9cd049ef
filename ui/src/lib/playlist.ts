/** Query parameters that tie a single-video address to its playlist or mix. */
const PLAYLIST_PARAMS = ['list', 'index', 'start_radio'];

/** Where an entry without its own address is downloaded from. */
export const WATCH_PAGE_URL = 'https://www.youtube.com/watch';

export function watchPageUrl(id: string): string {
  const url = new URL(WATCH_PAGE_URL);
  url.searchParams.set('v', id);
  return url.toString();
}

/** An address of one video inside a playlist or mix: plain substring tests, anywhere. */
export function isMixAddress(text: string): boolean {
  return text.includes('v=') && text.includes('list=');
}

function parseAbsolute(address: string): URL | null {
  try {
    return new URL(address);
  } catch {
    return null;
  }
}

/** The address without its playlist parameters; text that is no URL loses its first "&list=…" only. */
export function stripPlaylistParams(address: string): string {
  const url = parseAbsolute(address);
  if (url) {
    for (const name of PLAYLIST_PARAMS) url.searchParams.delete(name);
    return url.toString();
  }
  return address.replace(/&list=[^&]+/, '');
}

/** The lines of batch input worth a metadata request: single videos, trimmed, in input order. */
export function batchAddresses(text: string): string[] {
  return text
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '')
    .filter((line) => line.startsWith('http://') || line.startsWith('https://'))
    .filter((line) => !line.includes('list=') || line.includes('v='));
}
