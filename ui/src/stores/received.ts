import { defineStore } from 'pinia';
import { ref } from 'vue';
import { backend, type ReceivedLinks } from '@/backend';
import type { DroppedLinks } from '@/lib/droppedLinks';

export type RefusedEntry = ReceivedLinks['refused'][number] | DroppedLinks['refused'][number];

/** Addresses for the Download page's field; handed-over ones are analysed, dropped ones wait for 解析. */
export interface PendingFill {
  addresses: string[];
  analyse: boolean;
}

/**
 * Addresses from outside the field: handed over from outside the window (a later start of the
 * program, a vidlark: link), which the shell keeps until taken, so none is lost while the page
 * is still loading; and dropped on the window.
 */
export const useReceivedStore = defineStore('received', () => {
  /** Accepted addresses not yet put into the field; the Download page takes them. */
  const pending = ref<PendingFill | null>(null);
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
    receive(links, true);
  }

  function receive(links: { accepted: string[]; refused: RefusedEntry[] }, analyse: boolean): void {
    if (links.accepted.length) {
      const before = pending.value?.addresses ?? [];
      pending.value = { addresses: [...before, ...links.accepted.filter((address) => !before.includes(address))], analyse };
    }
    if (links.refused.length) refused.value = [...refused.value, ...links.refused];
  }

  /** A drop: its addresses fill the field, nothing is analysed until the user asks. */
  function drop(links: DroppedLinks): void {
    if (links.accepted.length) refused.value = [];
    receive(links, false);
  }

  async function initListener(): Promise<void> {
    if (listening) return;
    listening = true;
    backend.listen('links-received', () => void take());
    await take();
  }

  /** The pending addresses, once. */
  function takePending(): PendingFill | null {
    const taken = pending.value;
    pending.value = null;
    return taken;
  }

  /** Pasted text goes into the field as it is, one address a line; the analysis checks it. */
  function paste(text: string): void {
    const lines = text
      .split(/\r?\n/)
      .map((line) => line.trim())
      .filter((line) => line !== '');
    if (lines.length) pending.value = { addresses: lines, analyse: false };
  }

  function dismissRefused(): void {
    refused.value = [];
  }

  return { pending, refused, take, drop, paste, initListener, takePending, dismissRefused };
});
