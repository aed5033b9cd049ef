// What a failure that the backend sends with a code says to the user. The backend sends the
// code, its params and yt-dlp's own words (the detail); each code's sentence is the
// catalogues' `errors.<code>`, and what the user can do about it, where something helps, is
// here.
import { i18n, t } from '@/i18n';

/** A failure as the backend sends it beside its error text. */
export interface Failure {
  code: string;
  params: Record<string, string>;
  /** The tool's own last words on it; empty when there are none. */
  detail: string;
}

/** Something the user can do about a failure from where it is shown. */
export type FailureAction = 'update-ytdlp' | 'update-ffmpeg' | 'open-settings';

export const UNKNOWN_CODE = 'ytdlp.unknown';

/** What helps with a code's failure, where something does; its words are the catalogues'. */
export const FAILURE_ACTIONS: Record<string, FailureAction> = {
  'ytdlp.private_video': 'open-settings',
  'ytdlp.sign_in_required': 'open-settings',
  'ytdlp.site_changed': 'update-ytdlp',
  'ytdlp.disk_full': 'open-settings',
  'ytdlp.folder_not_writable': 'open-settings',
  'ytdlp.file_name_too_long': 'open-settings',
  'ytdlp.ffmpeg_missing': 'update-ffmpeg',
};

const ACTION_KEYS: Record<FailureAction, string> = {
  'update-ytdlp': 'updateYtdlp',
  'update-ffmpeg': 'updateFfmpeg',
  'open-settings': 'openSettings',
};

/** The words of an action's button. */
export function actionWords(action: FailureAction): string {
  return t(`failure.actions.${ACTION_KEYS[action]}`);
}

/** What an action's button says while it runs, or nothing for one that runs at once. */
export function actionBusyWords(action: FailureAction): string {
  const key = `failure.busy.${ACTION_KEYS[action]}`;
  return i18n.global.te(key, 'zh-CN') ? t(key) : '';
}

/** The catalogue key of a code's sentence: `errors.<code>`. */
export function failureKey(code: string): string {
  return `errors.${code}`;
}

/** The names a sentence uses, in the order it uses them. */
export function placeholders(sentence: string): string[] {
  return [...sentence.matchAll(/\{(\w+)\}/g)].map((match) => match[1]!);
}

function textRecord(value: unknown): Record<string, string> {
  if (!value || typeof value !== 'object') return {};
  return Object.fromEntries(Object.entries(value).filter((entry): entry is [string, string] => typeof entry[1] === 'string'));
}

/**
 * The failure a rejected command or a final "error" event carries, or null when it has no
 * code (a failure of an earlier backend, or one the page words from its text alone).
 */
export function failureOf(value: unknown): Failure | null {
  if (!value || typeof value !== 'object') return null;
  const { code, params, detail } = value as { code?: unknown; params?: unknown; detail?: unknown };
  if (typeof code !== 'string' || !code) return null;
  return { code, params: textRecord(params), detail: typeof detail === 'string' ? detail : '' };
}

export interface FailureLook {
  /** One line for the user. */
  text: string;
  action?: FailureAction;
  /** yt-dlp's words, shown on request. */
  detail: string;
}

/** What the user reads of a failure; a code this page does not know reads as yt-dlp's error. */
export function describeFailure(failure: Failure): FailureLook {
  const known = i18n.global.te(failureKey(failure.code), 'zh-CN');
  const code = known ? failure.code : UNKNOWN_CODE;
  const look: FailureLook = { text: t(failureKey(code), { ...failure.params }), detail: failure.detail };
  const action = FAILURE_ACTIONS[code];
  if (action) look.action = action;
  return look;
}
