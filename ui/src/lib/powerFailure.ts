import type { PowerAction } from '@/backend';
import { t } from '@/i18n';
import { errorText, type CodedError } from './errors';

/**
 * What the page says of a sleep or shut-down that did not happen: the backend's coded
 * sentence, or for a failure without a code (the bridge's own) the action with its reason.
 */
export function powerFailureText(failure: { action: PowerAction; error: CodedError }): string {
  if (failure.error.code) return errorText(failure.error);
  return t(`afterQueue.failed.${failure.action}`, { reason: failure.error.error ?? '' });
}
