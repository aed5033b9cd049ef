import { defineStore } from 'pinia';
import { ref } from 'vue';
import type { DownloadOptions, MetadataResult, VideoMetadata } from '@/backend';
import { DEFAULT_SUBTITLE_LANGUAGES, type SubtitleMode } from '@/lib/subtitles';
import { failureOf, type Failure } from '@/lib/ytdlpErrors';

/** A fetched record, or the batch record the Download page builds from several. */
export type AnalysisRecord =
  | (MetadataResult & { entries?: VideoMetadata[] })
  | { id: string; title: string; entries: VideoMetadata[] };

export const useAnalysisStore = defineStore('analysis', () => {
  const url = ref('');
  const loading = ref(false);
  const error = ref('');
  /** The last analysis's failure when the backend gave its code; the page words it. */
  const failure = ref<Failure | null>(null);
  /**
   * Why the last "立即下载" did not start everything, as the way to word it, so that a change
   * of language rewords it beside that button.
   */
  const startError = ref<(() => string) | null>(null);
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

  /** Why the last analysis failed: its text, and its code when it has one. */
  function fail(reason: unknown): void {
    error.value = reason instanceof Error ? reason.message : String(reason);
    failure.value = failureOf(reason);
  }

  function clearError(): void {
    error.value = '';
    failure.value = null;
  }

  function reset(): void {
    url.value = '';
    loading.value = false;
    clearError();
    startError.value = null;
    metadata.value = null;
    isMix.value = false;
    scanMix.value = false;
    clip.value = { start: '', end: '' };
  }

  return {
    url,
    loading,
    error,
    failure,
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
    fail,
    clearError,
    reset,
  };
});
