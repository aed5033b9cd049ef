import { defineStore } from 'pinia';
import { ref, shallowRef } from 'vue';
import { backend, type SetAsideFile } from '@/backend';
import { latestSetAside } from '@/lib/storedFiles';

/** The stored files the backend had to move aside, and which of those notices were put away. */
export const useStoredFilesStore = defineStore('storedFiles', () => {
  const setAside = shallowRef<SetAsideFile[]>([]);
  const dismissed = ref(new Set<string>());

  async function refresh(): Promise<void> {
    try {
      setAside.value = await backend.getSetAsideFiles();
    } catch (error) {
      console.error('Failed to ask which stored files were moved aside', error);
    }
  }

  function noticeFor(file: string): SetAsideFile | null {
    return latestSetAside(setAside.value, file, dismissed.value);
  }

  function dismiss(entry: SetAsideFile): void {
    dismissed.value = new Set(dismissed.value).add(entry.moved_to);
  }

  return { setAside, refresh, noticeFor, dismiss };
});
