import type { SelectOption } from '@/components/AppSelect.vue';

/**
 * The chosen values after a pick in a list of several: an added value brings the choice
 * into the options' order (and drops values no option offers any more); a removed one
 * leaves the others as they were.
 */
export function choiceAfterPick<V>(options: readonly SelectOption<V>[], before: readonly V[], after: readonly V[]): V[] {
  const now = new Set(after);
  const added = after.some((value) => !before.includes(value));
  if (added) return options.filter((option) => now.has(option.value)).map((option) => option.value);
  return before.filter((value) => now.has(value));
}
