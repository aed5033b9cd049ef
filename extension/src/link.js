// What the extension hands to the application: a vidlark://add link carrying web
// addresses. Pure functions, shared by the background script and the tests.

export const LINK_PREFIX = 'vidlark://add?url=';

// The query parameters that tie a video's address to its playlist or mix; the application
// drops the same ones from a single video's address.
const PLAYLIST_PARAMS = ['list', 'index', 'start_radio'];

function parseWebAddress(text) {
  if (typeof text !== 'string') return null;
  let url;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if ((url.protocol !== 'http:' && url.protocol !== 'https:') || url.hostname === '') return null;
  return url;
}

export function isWebAddress(text) {
  return parseWebAddress(text) !== null;
}

/**
 * The address without its playlist part, when it names one video of a playlist; a
 * playlist's own address (no video in it) stays whole, or nothing would be left to fetch.
 */
export function withoutPlaylist(address) {
  const url = parseWebAddress(address);
  if (!url || !url.searchParams.has('v') || !url.searchParams.has('list')) return address;
  for (const name of PLAYLIST_PARAMS) url.searchParams.delete(name);
  return url.toString();
}

/** The vidlark: link for a web address, or null for anything else (file:, about:, blob: …). */
export function vidlarkLink(address, { dropPlaylist = false } = {}) {
  if (!isWebAddress(address)) return null;
  const chosen = dropPlaylist ? withoutPlaylist(address) : address;
  return LINK_PREFIX + encodeURIComponent(chosen);
}

/**
 * The address a context-menu click is about: the link, else the video (a stream held in a
 * blob: address says nothing, so then its frame or page), else the page.
 */
export function clickedAddress(info) {
  if (info.linkUrl) return info.linkUrl;
  if (info.mediaType === 'video') {
    for (const candidate of [info.srcUrl, info.frameUrl]) {
      if (isWebAddress(candidate)) return candidate;
    }
  }
  return info.pageUrl ?? null;
}
