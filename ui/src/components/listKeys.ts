import { nextTick, ref, useId, watch, type Ref } from 'vue';
import { useFloatingList } from './floatingList';

export interface ListKeysOptions<T> {
  items: () => readonly T[];
  disabled: () => boolean;
  /** The row marked when the list opens. */
  firstActive: () => number;
  /** What Enter, Space or a click on a row does with it; closing afterwards is the caller's choice. */
  choose: (item: T) => void;
}

/**
 * The keyboard and open state shared by the select controls: a combobox button over a
 * floating listbox. Enter or Space opens the list or chooses the marked row, the arrows open
 * it or move the mark round, Escape closes it, Tab closes it and lets the focus move on.
 */
export function useListKeys<T>(
  control: Ref<HTMLElement | null>,
  list: Ref<HTMLElement | null>,
  { items, disabled, firstActive, choose }: ListKeysOptions<T>,
) {
  const active = ref(-1);
  const listId = useId();
  const floating = useFloatingList(control, list);
  const { open, position, close } = floating;

  function show(): void {
    if (disabled() || open.value) return;
    active.value = firstActive();
    floating.show();
  }

  function toggle(): void {
    if (open.value) close();
    else show();
  }

  function move(step: number): void {
    const count = items().length;
    if (!count) return;
    active.value = (active.value + step + count) % count;
    void nextTick(() => list.value?.querySelector(`[data-index="${active.value}"]`)?.scrollIntoView({ block: 'nearest' }));
  }

  function onKeydown(event: KeyboardEvent): void {
    if (disabled()) return;
    switch (event.key) {
      case 'Enter':
      case ' ': {
        event.preventDefault();
        const item = items()[active.value];
        if (open.value && item !== undefined) choose(item);
        else show();
        break;
      }
      case 'ArrowDown':
      case 'ArrowUp':
        event.preventDefault();
        if (!open.value) show();
        else move(event.key === 'ArrowDown' ? 1 : -1);
        break;
      case 'Escape':
        if (open.value) {
          event.preventDefault();
          close();
        }
        break;
      case 'Tab':
        close();
        break;
    }
  }

  watch(disabled, (isDisabled) => {
    if (isDisabled) close();
  });

  return { open, position, active, listId, close, toggle, onKeydown };
}
