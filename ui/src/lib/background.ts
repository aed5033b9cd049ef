import type { CloseAction } from '@/backend';
import { choice } from '@/i18n';

// Working in the background: what closing the window while downloads run does, remembered
// from the close question's "记住我的选择" or chosen here.

export const CLOSE_ACTIONS = [
  choice('settings.background.closeActions.ask', 'ask' as CloseAction),
  choice('settings.background.closeActions.tray', 'tray' as CloseAction),
  choice('settings.background.closeActions.keep', 'keep' as CloseAction),
  choice('settings.background.closeActions.stop', 'stop' as CloseAction),
];

/** The stored choice; a record of an earlier version, or a value the page does not know, asks. */
export function closeActionSetting(value: unknown): CloseAction {
  return CLOSE_ACTIONS.some((action) => action.value === value) ? (value as CloseAction) : 'ask';
}
