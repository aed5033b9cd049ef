import { defineStore } from 'pinia';
import { ref } from 'vue';
import { backend, type ReceivedLinks } from '@/backend';

export type RefusedEntry = ReceivedLinks['refused'][number];

/**
 * Addresses handed over from outside the window (a later start of the program, a vidlark:
 * link). The shell keeps them until taken, so none is lost while the page is still loading.
 */
export const useReceivedStore = defineStore('received', () => {
  /** Accepted addresses not yet put into the field; the Download page takes them. */
  const pending = ref<string[] | null>(null);
  /** What was refused, until the user dismisses it. */
  const refused = ref<RefusedEntry[]>([]);
  let listening = false;

  async function take(): Promise<void> {
    let links: ReceivedLinks;
    try {
      links = await backend.takeReceivedLinks();
    } catch (error) {
      console.error('Failed to take the handed-over addresses', error);
      return;
    }
    if (links.accepted.length) pending.value = [...(pending.value ?? []), ...links.accepted];
    if (links.refused.length) refused.value = [...refused.value, ...links.refused];
  }

  async function initListener(): Promise<void> {
    if (listening) return;
    listening = true;
    backend.listen('links-received', () => void take());
    await take();
  }

  /** The pending addresses, once. */
  function takePending(): string[] | null {
    const taken = pending.value;
    pending.value = null;
    return taken;
  }

  function dismissRefused(): void {
    refused.value = [];
  }

  return { pending, refused, take, initListener, takePending, dismissRefused };
});
