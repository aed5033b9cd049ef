import type { ArchiveMark, ArchiveVideo, VideoMetadata } from '@/backend';
import { t } from '@/i18n';

/** How the download record names each video. */
export function archiveVideos(videos: readonly VideoMetadata[]): ArchiveVideo[] {
  return videos.map((video) => (video.extractor ? { id: video.id, extractor: video.extractor } : { id: video.id }));
}

/**
 * The videos with what the record says of each; with `untick`, a list's entries downloaded
 * before are left unticked. The others keep their choice.
 */
export function withMarks(videos: readonly VideoMetadata[], marks: readonly ArchiveMark[], untick = true): VideoMetadata[] {
  return videos.map((video, i) => {
    const mark = marks[i];
    if (!mark?.downloaded) return video;
    const selected = video.selected === undefined || !untick ? video.selected : false;
    return { ...video, downloaded: { at: mark.downloaded_at }, selected };
  });
}

/** "已下载过 · 2026-12-01", the day in local time; without a known day only "已下载过". */
export function downloadedLabel(at: string | null): string {
  if (!at) return t('home.downloadedBefore');
  const date = new Date(at);
  if (Number.isNaN(date.getTime())) return t('home.downloadedBefore');
  const pad = (n: number) => String(n).padStart(2, '0');
  return t('home.downloadedOn', { date: `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` });
}
