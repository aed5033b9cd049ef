import { defineStore } from 'pinia';
import { computed, reactive, ref } from 'vue';
import { backend, type Settings } from '@/backend';
import { CHECKING, FAILED, toolState, type ToolKey, type ToolState } from '@/lib/tools';
import { applyLanguage, t } from '@/i18n';
import { codedError, type CodedError } from '@/lib/errors';

const DARK_QUERY = '(prefers-color-scheme: dark)';

function systemIsDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(DARK_QUERY).matches;
}

/** Sets or clears the `dark` class on the root element for a theme value. */
export function applyTheme(theme: unknown): void {
  const dark = theme === 'dark' || (theme === 'system' && systemIsDark());
  document.documentElement.classList.toggle('dark', dark);
}

export const useSettingsStore = defineStore('settings', () => {
  const settings = ref<Settings>({ download_path: '', theme: 'system', last_updated: null });
  /** Why the settings could not be read, shown on the Settings page; "" when they were. */
  const loadError = ref('');
  const tools = reactive<Record<ToolKey, ToolState>>({ ytdlp: CHECKING, quickjs: CHECKING, ffmpeg: CHECKING });
  /** The last check of the tools failed, so their versions are not known. */
  const toolCheckFailed = computed(() => Object.values(tools).some((state) => state.kind === 'failed'));

  // The close question's remembered answer changes the file behind the page's back; read it
  // again, so the next save does not put back the answer loaded before.
  let listening = false;
  function initListener(): void {
    if (listening) return;
    listening = true;
    backend.listen('settings-changed', () => void loadSettings());
  }

  if (typeof window.matchMedia === 'function') {
    window.matchMedia(DARK_QUERY).addEventListener('change', () => {
      if (settings.value.theme === 'system') applyTheme('system');
    });
  }

  async function loadSettings(): Promise<void> {
    try {
      const loaded = await backend.getSettings();
      settings.value = loaded;
      applyTheme(loaded.theme);
      applyLanguage(loaded.language);
      loadError.value = '';
    } catch (error) {
      console.error('Failed to load settings', error);
      loadError.value = t('settings.loadFailed', { reason: error instanceof Error ? error.message : String(error) });
    }
  }

  /** Answers why the backend refused the record (worded where it is shown), or null once it is stored. */
  async function save(): Promise<CodedError | null> {
    try {
      await backend.saveSettings(settings.value);
      applyTheme(settings.value.theme);
      applyLanguage(settings.value.language);
      return null;
    } catch (error) {
      console.error('Failed to save settings', error);
      return codedError(error);
    }
  }

  // All three at once: each starts its tool, so one after the other the page would wait for
  // the sum. Each state is stored when it arrives; a failure leaves that tool's state as it
  // was and is passed on once all three have answered (the first in this order).
  async function refreshVersions(): Promise<void> {
    const results = await Promise.allSettled([
      backend.getYtdlpVersion().then((version) => (tools.ytdlp = toolState(version))),
      backend.getQuickjsVersion().then((version) => (tools.quickjs = toolState(version))),
      backend.getFfmpegVersion().then((version) => (tools.ffmpeg = toolState(version))),
    ]);
    const failure = results.find((result) => result.status === 'rejected');
    if (failure) throw failure.reason;
  }

  async function initYtdlp(): Promise<void> {
    try {
      await backend.initYtdlp();
      await refreshVersions();
    } catch (error) {
      console.error('Failed to check the tools', error);
      Object.assign(tools, { ytdlp: FAILED, quickjs: FAILED, ffmpeg: FAILED });
    }
  }

  return { settings, loadError, tools, toolCheckFailed, loadSettings, save, initYtdlp, refreshVersions, initListener };
});
