import type { HistoryItem, PlaylistMetadata, Subscription, VideoMetadata } from '../src/backend';

export function video(n: number, extra: Partial<VideoMetadata> = {}): VideoMetadata {
  return {
    id: `vid${n}`,
    title: `视频 ${n}`,
    thumbnail: '',
    duration: 60 * n + 5,
    uploader: `频道 ${n % 7}`,
    url: `https://www.youtube.com/watch?v=vid${n}`,
    ...extra,
  };
}

export function playlist(count: number, extra: Partial<VideoMetadata> = {}): PlaylistMetadata {
  return {
    id: 'PL1',
    title: `测试播放列表 ${count}`,
    entries: Array.from({ length: count }, (_, i) => video(i + 1, extra)),
  };
}

export function historyItem(n: number, timestamp: string, extra: Partial<HistoryItem> = {}): HistoryItem {
  return {
    id: `h${n}`,
    title: `历史视频 ${n}`,
    thumbnail: '',
    url: `https://www.youtube.com/watch?v=h${n}`,
    output_path: `/home/user/Downloads/${n}`,
    timestamp,
    status: 'success',
    format: 'mp4',
    ...extra,
  };
}

export function subscription(extra: Partial<Subscription> = {}): Subscription {
  return {
    id: 's1',
    url: 'https://v.example/feed',
    name: '片段频道',
    options: { is_audio_only: false, quality: 'best', output_path: '/home/user/Downloads', output_format: 'mp4' },
    interval: 'daily',
    filters: { title_contains: '', title_excludes: '', min_seconds: null, max_seconds: null, published_after: '', skip_live: false },
    paused: false,
    first_check_marks_seen: false,
    added_at: '2026-12-01T08:00:00Z',
    last_check: '2026-12-02T08:00:00Z',
    next_check: '2026-12-03T08:00:00Z',
    last_outcome: 'ok',
    failures_in_row: 0,
    last_error: '',
    last_found: 0,
    total_found: 0,
    seen_count: 0,
    ...extra,
  };
}
