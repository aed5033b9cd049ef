import { useVirtualizer } from '@tanstack/vue-virtual';
import { computed, onUnmounted, ref, watch, type Ref } from 'vue';

export interface PageListOptions {
  count: () => number;
  estimateSize: number;
  getItemKey: (index: number) => string | number;
  overscan?: number;
}

// A long list inside the content area's own scroll box, so that the page has one scroller
// and its end is reached by one scroll: only the rows near the visible part are drawn, with
// spacers above and below them that keep the list's full height.
export function usePageList(list: Ref<HTMLElement | null>, options: PageListOptions) {
  const scroller = ref<HTMLElement | null>(null);
  const scrollMargin = ref(0);

  const virtualizer = useVirtualizer(
    computed(() => {
      const area = scroller.value;
      return {
        count: options.count(),
        getScrollElement: () => area,
        estimateSize: () => options.estimateSize,
        overscan: options.overscan ?? 8,
        scrollMargin: scrollMargin.value,
        getItemKey: options.getItemKey,
      };
    }),
  );
  const items = computed(() => virtualizer.value.getVirtualItems());
  const padTop = computed(() => Math.max(0, (items.value[0]?.start ?? scrollMargin.value) - scrollMargin.value));
  const padBottom = computed(() => {
    const last = items.value[items.value.length - 1];
    return last ? Math.max(0, virtualizer.value.getTotalSize() - (last.end - scrollMargin.value)) : 0;
  });

  // Where the list starts in the scroll area; what stands above it comes and goes.
  function locate(): void {
    const top = list.value;
    if (!top) return;
    for (let node = top.parentElement; node && !scroller.value; node = node.parentElement) {
      const { overflowY } = getComputedStyle(node);
      if (overflowY === 'auto' || overflowY === 'scroll') scroller.value = node;
    }
    const area = scroller.value;
    if (area) scrollMargin.value = top.getBoundingClientRect().top - area.getBoundingClientRect().top + area.scrollTop;
  }

  // Anything that moves the list also changes the size of the page around it.
  const resized = new ResizeObserver(locate);
  watch(
    list,
    (el) => {
      resized.disconnect();
      if (!el) return;
      locate();
      const page = scroller.value?.firstElementChild;
      if (page) resized.observe(page);
    },
    { flush: 'post' },
  );
  onUnmounted(() => resized.disconnect());

  return { virtualizer, items, padTop, padBottom };
}
