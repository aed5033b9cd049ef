import { onBeforeUnmount, ref, type Ref } from 'vue';

/**
 * The open state and the place of a list drawn at document level under its control: 8 px
 * below it and as wide, following the control when the window is resized, anything scrolls
 * or the control's style changes, and closing on a press outside both.
 */
export function useFloatingList(control: Ref<HTMLElement | null>, list: Ref<HTMLElement | null>) {
  const open = ref(false);
  const position = ref({ left: 0, top: 0, width: 0 });
  let observer: MutationObserver | undefined;

  function place(): void {
    const box = control.value?.getBoundingClientRect();
    if (box) position.value = { left: box.left, top: box.bottom + 8, width: box.width };
  }

  function closeOnOutside(event: Event): void {
    const target = event.target as Node | null;
    if (target && (control.value?.contains(target) || list.value?.contains(target))) return;
    close();
  }

  function follow(): void {
    window.addEventListener('resize', place);
    // Capture: a scroll of any ancestor (or any other area) moves the control.
    window.addEventListener('scroll', place, true);
    document.addEventListener('pointerdown', closeOnOutside, true);
    if (control.value) {
      observer = new MutationObserver(place);
      observer.observe(control.value, { attributes: true, attributeFilter: ['style', 'class'] });
    }
  }

  function unfollow(): void {
    window.removeEventListener('resize', place);
    window.removeEventListener('scroll', place, true);
    document.removeEventListener('pointerdown', closeOnOutside, true);
    observer?.disconnect();
    observer = undefined;
  }

  function show(): void {
    if (open.value) return;
    place();
    open.value = true;
    follow();
  }

  function close(): void {
    if (!open.value) return;
    open.value = false;
    unfollow();
  }

  onBeforeUnmount(unfollow);
  return { open, position, show, close };
}
