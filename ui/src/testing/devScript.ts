import type { FakeScript } from './fakeBridge';
import type { HistoryItem, PlaylistMetadata, Settings } from '../backend';

// Plausible answers for working on the pages under `vite dev`, without the application.
export const sampleSettings: Settings = { download_path: '/home/user/Downloads', theme: 'system', last_updated: null };

export const sampleHistory: HistoryItem[] = [
  {
    id: '5d1a7c2e-8f3b-4a61-9c0d-2b7e4f1a9c33',
    title: '示例视频：城市夜景延时摄影',
    thumbnail: '',
    url: 'https://www.youtube.com/watch?v=dQw4w9WgXcQ',
    output_path: '/home/user/Downloads',
    timestamp: '2026-01-01T08:00:00Z',
    status: 'success',
    format: 'mp4',
  },
  {
    id: '0b9e3f4d-1c2a-4e5f-8a7b-6c5d4e3f2a1b',
    title: 'A failed download',
    thumbnail: '',
    url: 'https://example.org/video/2',
    output_path: '/home/user/Downloads',
    timestamp: '2025-12-30T20:15:00Z',
    status: 'failed',
    format: 'original',
  },
];

export const samplePlaylist: PlaylistMetadata = {
  id: 'PL123',
  title: '示例播放列表',
  entries: [
    { id: 'a1', title: '第一集', thumbnail: '', duration: 212, uploader: 'Vidlark', url: null },
    { id: 'b2', title: '第二集', thumbnail: '', duration: 3725, uploader: null, url: null },
  ],
};

export function devScript(): FakeScript {
  return {
    answers: {
      get_settings: { ok: sampleSettings },
      save_settings: { ok: null },
      get_history: { ok: sampleHistory },
      clear_history: { ok: null },
      delete_history_item: { ok: null },
      get_set_aside_files: { ok: [] },
      get_proxy_password_keeping: { ok: 'none' },
      open_in_explorer: { ok: null },
      get_ytdlp_version: { ok: '2025.11.12' },
      get_quickjs_version: { ok: '已安装' },
      get_ffmpeg_version: { ok: 'ffmpeg version 7.1 Copyright (c) 2000-2024 the FFmpeg developers' },
      init_ytdlp: { ok: true, delayMs: 300 },
      update_ytdlp: { ok: 'yt-dlp 已是最新版本', delayMs: 800 },
      update_quickjs: { ok: 'QuickJS 已更新', delayMs: 800 },
      update_ffmpeg: { ok: 'FFmpeg 已更新', delayMs: 800 },
      fetch_metadata: { ok: samplePlaylist, delayMs: 500 },
      start_download: { ok: '7f3c9a2e-4b1d-4c8e-9f6a-1d2e3f4a5b6c' },
      fetch_image: { ok: '/placeholder.png' },
      cancel_download: { ok: null },
      pause_download: { ok: null },
      resume_download: { ok: null },
      remove_job: { ok: null },
      list_jobs: { ok: [] },
      get_after_queue: { ok: 'none' },
      set_after_queue: { ok: null },
      power_action: { ok: null },
      close_splash: { ok: null },
      quit_app: { ok: null },
      get_autostart: { ok: false },
      set_autostart: { ok: null },
      'shell:pick_folder': { ok: '/home/user/Videos' },
      'shell:pick_file': { ok: '/home/user/cookies.txt' },
      'shell:open_url': { ok: null },
      'shell:start_drag': { ok: null },
      'shell:read_clipboard': { ok: null },
      'shell:take_received_links': { ok: { accepted: [], refused: [] } },
    },
  };
}
