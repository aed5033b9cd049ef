import type { FakeAnswers, FakeScript } from './fakeBridge';

/** Answers for a main page whose start-up succeeds; tests and benchmarks override single commands. */
export function startupAnswers(overrides: FakeAnswers = {}): FakeScript {
  return {
    answers: {
      get_settings: { ok: { download_path: '/home/user/Downloads', theme: 'light', last_updated: null } },
      save_settings: { ok: null },
      init_ytdlp: { ok: true },
      get_ytdlp_version: { ok: '2025.11.12' },
      get_quickjs_version: { ok: '已安装' },
      get_ffmpeg_version: { ok: 'ffmpeg version 7.1' },
      get_history: { ok: [] },
      list_jobs: { ok: [] },
      get_after_queue: { ok: 'none' },
      set_after_queue: { ok: null },
      get_set_aside_files: { ok: [] },
      get_proxy_password_keeping: { ok: 'none' },
      list_subscriptions: { ok: [] },
      get_autostart: { ok: false },
      set_autostart: { ok: null },
      get_archive_marks: { ok: [] },
      'shell:take_received_links': { ok: { accepted: [], refused: [] } },
      ...overrides,
    },
  };
}
