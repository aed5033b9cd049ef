import { defineStore } from 'pinia';
import { ref } from 'vue';
import type { DownloadOptions, MetadataResult, VideoMetadata } from '@/backend';
import { DEFAULT_SUBTITLE_LANGUAGES, type SubtitleMode } from '@/lib/subtitles';

/** A fetched record, or the batch record the Download page builds from several. */
export type AnalysisRecord =
  | (MetadataResult & { entries?: VideoMetadata[] })
  | { id: string; title: string; entries: VideoMetadata[] };

export const useAnalysisStore = defineStore('analysis', () => {
  const url = ref('');
  const loading = ref(false);
  const error = ref('');
  /** Why the last "立即下载" did not start everything; shown beside that button. */
  const startError = ref('');
  const metadata = ref<AnalysisRecord | null>(null);
  const options = ref<DownloadOptions>({
    is_audio_only: false,
    quality: 'best',
    output_path: '',
    output_format: 'original',
  });
  /** The subtitle choices; like the other options they stay for the next video. */
  const subtitles = ref<{ mode: SubtitleMode; languages: string[]; auto: boolean }>({
    mode: 'off',
    languages: [...DEFAULT_SUBTITLE_LANGUAGES],
    auto: false,
  });
  /** The part of a single video to download, as typed; cleared with the card. */
  const clip = ref({ start: '', end: '' });
  const isMix = ref(false);
  const scanMix = ref(false);
  const isBatchMode = ref(false);
  /** Every address analysed while the page lives, so the clipboard does not offer it again. */
  const analysed = ref(new Set<string>());

  function mapEntries(select: (entry: VideoMetadata) => boolean): void {
    const record = metadata.value;
    if (!record || !('entries' in record) || !Array.isArray(record.entries)) return;
    record.entries = record.entries.map((entry) => ({ ...entry, selected: select(entry) }));
  }

  function setAllEntries(selected: boolean): void {
    mapEntries(() => selected);
  }

  function invertSelection(): void {
    mapEntries((entry) => !entry.selected);
  }

  function reset(): void {
    url.value = '';
    loading.value = false;
    error.value = '';
    startError.value = '';
    metadata.value = null;
    isMix.value = false;
    scanMix.value = false;
    clip.value = { start: '', end: '' };
  }

  return {
    url,
    loading,
    error,
    startError,
    metadata,
    options,
    subtitles,
    clip,
    isMix,
    scanMix,
    isBatchMode,
    analysed,
    setAllEntries,
    invertSelection,
    reset,
  };
});
