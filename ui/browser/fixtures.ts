import type { HistoryItem, PlaylistMetadata, VideoMetadata } from '../src/backend';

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
