import type { ToolInstallProgress } from '@/backend';

// The splash page loads no framework: it is given its few texts as a table of both languages,
// taken from the catalogues at build time (vite.config.ts), and reads them through `say`.
export type SplashKey = keyof SplashTexts;
export interface SplashTexts {
  initial: string;
  checking: string;
  ready: string;
  downloading: string;
  startupError: string;
  unreachable: string;
  stalled: string;
  binaries: string;
  prepare: string;
  copied: string;
  copy: string;
  retry: string;
  quit: string;
  title: string;
  progress: string;
  unknownError: string;
}

const TOOL_NAMES: Record<string, string> = { 'yt-dlp': 'yt-dlp', quickjs: 'QuickJS', ffmpeg: 'FFmpeg' };

const MEGABYTE = 1024 * 1024;

function knownTotal(progress: ToolInstallProgress): number | null {
  return typeof progress.total === 'number' && progress.total > 0 ? progress.total : null;
}

/** Received over total, between 0 and 1; null while the size is unknown. */
export function progressFraction(progress: ToolInstallProgress): number | null {
  const total = knownTotal(progress);
  if (total === null) return null;
  return Math.min(1, Math.max(0, progress.received / total));
}

/** "Downloading FFmpeg… 45 %", or the megabytes received while the size is unknown. */
export function progressText(progress: ToolInstallProgress, say: Say): string {
  const head = say('downloading', { tool: TOOL_NAMES[progress.tool] ?? progress.tool });
  const fraction = progressFraction(progress);
  // Floored, so 100 % is shown only once everything has arrived.
  if (fraction !== null) return `${head} ${Math.floor(fraction * 100)} %`;
  if (progress.received > 0) return `${head} ${(progress.received / MEGABYTE).toFixed(1)} MB`;
  return head;
}

/** The failed state's line; an empty error text reads as an unknown error. */
export function startupErrorText(message: string, say: Say): string {
  return say('startupError', { reason: message || say('unknownError') });
}

export interface StartupFailure {
  /** The line in the user's words. */
  status: string;
  /** The backend's own text, shown below it; empty when there is none. */
  cause: string;
}

const UNREACHABLE = /could not resolve|couldn't resolve|failed to connect|connection refused|couldn't connect|network is unreachable|no route to host/i;
const STALLED = /too slow|timed out|timeout/i;

function summary(message: string): SplashKey {
  if (UNREACHABLE.test(message)) return 'unreachable';
  if (STALLED.test(message)) return 'stalled';
  if (message.startsWith('Failed to download binaries: ')) return 'binaries';
  return 'prepare';
}

/** What a failed check shows: a summary in the user's words and the backend's cause below it. */
export function startupFailure(message: string, say: Say): StartupFailure {
  if (!message) return { status: startupErrorText('', say), cause: '' };
  return { status: startupErrorText(say(summary(message)), say), cause: message };
}

export type Say = (key: SplashKey, params?: Record<string, string>) => string;

/** A reader of one language's table: `{name}` takes its parameter, as in the catalogues. */
export function splashSayer(texts: SplashTexts): Say {
  return (key, params = {}) => texts[key].replace(/\{(\w+)\}/g, (whole, name: string) => params[name] ?? whole);
}

/**
 * The language the shell named in the page's address (`?lang=en`), when it is one of `known`;
 * null when it named none, and the page then asks for the settings.
 */
export function toldLanguage(search: string, known: readonly string[]): string | null {
  const language = new URLSearchParams(search).get('lang');
  return language !== null && known.includes(language) ? language : null;
}
