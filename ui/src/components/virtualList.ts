import type { VirtualItem } from '@tanstack/vue-virtual';

/** What VirtualList exposes to its parent through a template ref. */
export interface VirtualListHandle {
  scroller: HTMLElement | null;
  scrollToBottom(): void;
  measurements(): VirtualItem[];
}
