import type { HistoryItem } from '@/backend';
import { choice } from '@/i18n';

export type HistoryStatusFilter = 'all' | 'success' | 'failed' | 'cancelled';

export const HISTORY_STATUS_FILTERS: readonly { readonly value: HistoryStatusFilter; readonly label: string }[] = [
  choice('history.all', 'all'),
  choice('history.success', 'success'),
  choice('history.failed', 'failed'),
  choice('history.cancelled', 'cancelled'),
];

/** Lower-cased once per list, so that each keystroke only compares. */
export interface SearchableHistory {
  item: HistoryItem;
  text: string;
}

export function searchable(items: HistoryItem[]): SearchableHistory[] {
  return items.map((item) => {
    const uploader = typeof item.uploader === 'string' ? item.uploader : '';
    return { item, text: `${item.title}\n${uploader}\n${item.url}`.toLocaleLowerCase() };
  });
}

/**
 * The entries whose title, uploader or address holds every word of `query` (any case), with
 * the chosen status; an unknown status counts as failed, as the list shows it.
 */
export function searchHistory(list: SearchableHistory[], query: string, status: HistoryStatusFilter): HistoryItem[] {
  const words = query.toLocaleLowerCase().split(/\s+/).filter(Boolean);
  const shown = (item: HistoryItem) =>
    status === 'all' ||
    (status === 'failed' ? item.status !== 'success' && item.status !== 'cancelled' : item.status === status);
  return list.filter((entry) => shown(entry.item) && words.every((word) => entry.text.includes(word))).map((entry) => entry.item);
}
