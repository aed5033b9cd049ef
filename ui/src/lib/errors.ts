import { i18n, t } from '@/i18n';

// What the backend says went wrong: a stable code with its parameters, which the catalogues
// turn into the user's language (`errors.<code>`), beside its own text, which stays for the
// log and for a code this page does not know yet. A page keeps the coded error and words it
// where it is shown, so that a change of language rewords what is already on screen.
export interface CodedError {
  code?: string;
  params?: Record<string, unknown>;
  /** The backend's own text. */
  error?: string;
}

/** The text a person reads for `coded`: its code's catalogue text, else the backend's text. */
export function errorText(coded: CodedError): string {
  const key = `errors.${coded.code}`;
  if (coded.code && i18n.global.te(key, 'zh-CN')) return t(key, { ...coded.params });
  return coded.error || t('errors.unknown', { detail: coded.code ?? '' });
}

function textsOf(value: unknown): Record<string, string> {
  if (!value || typeof value !== 'object') return {};
  return Object.fromEntries(Object.entries(value).filter((entry): entry is [string, string] => typeof entry[1] === 'string'));
}

/**
 * What a rejected command (an Error from the bridge), a log line or a notice of the backend
 * carries: its code and params where it has them, and its own text (`message` or `error`).
 */
export function codedError(reason: unknown): CodedError {
  if (!reason || typeof reason !== 'object') return { error: reason === undefined || reason === null ? '' : String(reason) };
  const { code, params, message, error } = reason as { code?: unknown; params?: unknown; message?: unknown; error?: unknown };
  const text = typeof message === 'string' ? message : typeof error === 'string' ? error : String(reason);
  return typeof code === 'string' && code ? { code, params: textsOf(params), error: text } : { error: text };
}
