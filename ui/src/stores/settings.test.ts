import { describe, expect, it, vi } from 'vitest';
import { CHECKING, FAILED, type ToolState } from '@/lib/tools';
import { commandsSent, fakeShell } from '@/testing/fakeShell';
import { useSettingsStore } from './settings';
import { i18n } from '@/i18n';

const isDark = () => document.documentElement.classList.contains('dark');

/** A colour-scheme query the test can flip. */
function fakeColourScheme(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
  };
  vi.spyOn(window, 'matchMedia').mockImplementation(() => query as unknown as MediaQueryList);
  return {
    set(next: boolean) {
      dark = next;
      listeners.forEach((listener) => listener());
    },
  };
}

const installedVersions = {
  get_ytdlp_version: { ok: '2025.11.12' },
  get_quickjs_version: { ok: '已安装' },
  get_ffmpeg_version: { ok: 'ffmpeg version 7.1' },
};

function versions(store: ReturnType<typeof useSettingsStore>) {
  return [store.tools.ytdlp, store.tools.quickjs, store.tools.ffmpeg];
}

const installed = (answer: string) => ({ kind: 'installed', answer });

describe('settings store', () => {
  it('speaks the language of the record once loaded, and of each saved choice at once', async () => {
    fakeShell({ answers: { get_settings: { ok: { download_path: '/d', theme: 'light', last_updated: null, language: 'en' } }, save_settings: { ok: null } } });
    const store = useSettingsStore();
    expect(i18n.global.locale.value).toBe('zh-CN');
    await store.loadSettings();
    expect([i18n.global.locale.value, document.documentElement.lang]).toEqual(['en', 'en']);
    store.settings.language = 'system';
    await store.save();
    // The tests run as a Chinese system.
    expect([i18n.global.locale.value, document.documentElement.lang]).toEqual(['zh-CN', 'zh-CN']);
  });

  it('replaces the record whole and applies its theme once loaded', async () => {
    const loaded = { download_path: '/data', theme: 'dark', last_updated: '2025-03-07T09:04:05Z', extra: 1 };
    fakeShell({ answers: { get_settings: { ok: loaded } } });
    const store = useSettingsStore();
    expect(isDark()).toBe(false);
    await store.loadSettings();
    expect(store.settings).toEqual(loaded);
    expect(isDark()).toBe(true);
  });

  it('keeps the defaults and the light palette when loading fails', async () => {
    fakeShell({ answers: { get_settings: { error: 'settings.json: parse error' } } });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const store = useSettingsStore();
    await store.loadSettings();
    expect(store.settings).toEqual({ download_path: '', theme: 'system', last_updated: null });
    expect(isDark()).toBe(false);
  });

  it('keeps an unsaved change in memory and the old palette when saving fails', async () => {
    fakeShell({
      answers: {
        get_settings: { ok: { download_path: '', theme: 'light', last_updated: null } },
        save_settings: { error: 'disk full' },
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const store = useSettingsStore();
    await store.loadSettings();
    store.settings.theme = 'dark';
    await store.save();
    expect(store.settings.theme).toBe('dark');
    expect(isDark()).toBe(false);
  });

  it('sends the whole record when saving and then applies the theme', async () => {
    const loaded = { download_path: '/data', theme: 'light', last_updated: '2025-03-07T09:04:05Z', extra: 'kept' };
    const shell = fakeShell({ answers: { get_settings: { ok: loaded }, save_settings: { ok: null } } });
    const store = useSettingsStore();
    await store.loadSettings();
    store.settings.theme = 'dark';
    await store.save();
    expect(shell.calls.at(-1)).toMatchObject({ command: 'save_settings', args: { settings: { ...loaded, theme: 'dark' } } });
    expect(isDark()).toBe(true);
  });

  it.each([
    { theme: 'system', before: false, after: true },
    { theme: 'light', before: false, after: false },
    { theme: 'dark', before: true, after: true },
  ])('with theme $theme a colour-scheme change gives dark=$after', async ({ theme, before, after }) => {
    const scheme = fakeColourScheme(false);
    fakeShell({ answers: { get_settings: { ok: { download_path: '', theme, last_updated: null } } } });
    const store = useSettingsStore();
    await store.loadSettings();
    expect(isDark()).toBe(before);
    scheme.set(true);
    expect(isDark()).toBe(after);
  });

  it('marks all three tools failed when init_ytdlp fails', async () => {
    fakeShell({ answers: { init_ytdlp: { error: '下载 yt-dlp 失败' }, ...installedVersions } });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const store = useSettingsStore();
    expect(store.toolCheckFailed).toBe(false);
    await expect(store.initYtdlp()).resolves.toBeUndefined();
    expect(versions(store)).toEqual([FAILED, FAILED, FAILED]);
    expect(store.toolCheckFailed).toBe(true);
  });

  it('asks for the three versions at once once the tools are installed, storing each as it arrives', async () => {
    const shell = fakeShell({
      answers: { init_ytdlp: { ok: true }, get_ytdlp_version: { hold: true }, get_quickjs_version: { hold: true }, get_ffmpeg_version: { hold: true } },
    });
    const store = useSettingsStore();
    const done = store.initYtdlp();
    await vi.waitFor(() => expect(commandsSent(shell)).toEqual(['init_ytdlp', 'get_ytdlp_version', 'get_quickjs_version', 'get_ffmpeg_version']));
    shell.release('get_ffmpeg_version', { ok: 'ffmpeg version 7.1' });
    await vi.waitFor(() => expect(versions(store)).toEqual([CHECKING, CHECKING, installed('ffmpeg version 7.1')]));
    shell.release('get_ytdlp_version', { ok: '2025.11.12' });
    shell.release('get_quickjs_version', { ok: '已安装' });
    await done;
    expect(versions(store)).toEqual([installed('2025.11.12'), installed('已安装'), installed('ffmpeg version 7.1')]);
    expect(store.toolCheckFailed).toBe(false);
  });

  it('keeps the old state of a failed version, stores the others and passes the failure on', async () => {
    fakeShell({
      answers: {
        get_ytdlp_version: { ok: '2025.12.01' },
        get_quickjs_version: { error: 'quickjs: permission denied' },
        get_ffmpeg_version: { ok: 'ffmpeg version 8' },
      },
    });
    const store = useSettingsStore();
    store.tools.quickjs = installed('已安装') as ToolState;
    store.tools.ffmpeg = installed('ffmpeg version 7.1') as ToolState;
    await expect(store.refreshVersions()).rejects.toThrow('quickjs: permission denied');
    expect(versions(store)).toEqual([installed('2025.12.01'), installed('已安装'), installed('ffmpeg version 8')]);
  });
});
