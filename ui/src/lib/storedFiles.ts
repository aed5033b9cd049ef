import type { SetAsideFile } from '@/backend';

export const HISTORY_FILE = 'history.json';
export const SETTINGS_FILE = 'settings.json';
export const JOBS_FILE = 'jobs.json';
export const SUBSCRIPTIONS_FILE = 'subscriptions.json';
export const ARCHIVE_FILE = 'download-archive.txt';

/** The log id of the lines about stored files, as the backend sends them. */
export const STORAGE_LOG_ID = 'Storage';

/** The newest copy of `file` moved aside that the user has not put away, or null. */
export function latestSetAside(files: readonly SetAsideFile[], file: string, dismissed: ReadonlySet<string>): SetAsideFile | null {
  for (let i = files.length - 1; i >= 0; i--) {
    const entry = files[i]!;
    if (entry.file === file) return dismissed.has(entry.moved_to) ? null : entry;
  }
  return null;
}

/**
 * The moves the log does not show yet: those made before the page listened to the log (the
 * settings are read before that), which the backend's own lines could not reach.
 */
export function unlogged(files: readonly SetAsideFile[], loggedMessages: Iterable<string>): SetAsideFile[] {
  const logged = new Set(loggedMessages);
  return files.filter((entry) => !logged.has(entry.message));
}
