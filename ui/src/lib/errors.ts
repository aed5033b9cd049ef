import { i18n, t } from '@/i18n';

// What the backend says went wrong: a stable code with its parameters, which the catalogues
// turn into the user's language (`errors.<code>`), beside its own text, which stays for the
// log and for a code this page does not know yet.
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

/** What a rejected command carries: the shell's Error with its code and params, or a text. */
export function codedError(reason: unknown): CodedError {
  if (reason instanceof Error) {
    const { code, params } = reason as Error & { code?: unknown; params?: unknown };
    return {
      ...(typeof code === 'string' && code ? { code } : {}),
      ...(params && typeof params === 'object' ? { params: params as Record<string, unknown> } : {}),
      error: reason.message,
    };
  }
  return { error: reason === undefined || reason === null ? '' : String(reason) };
}
