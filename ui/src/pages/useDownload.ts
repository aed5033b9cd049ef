import { toRaw } from 'vue';
import { backend, type DownloadOptions, type VideoMetadata } from '@/backend';
import { archiveVideos, withMarks } from '@/lib/archiveMarks';
import { skipsDownloaded } from '@/lib/downloadSettings';
import { addressKey } from '@/lib/clipboard';
import { clipProblem, clipSection } from '@/lib/clip';
import { codedError, errorText } from '@/lib/errors';
import { batchAddresses, isMixAddress, stripPlaylistParams, watchPageUrl } from '@/lib/playlist';
import { subtitleChoice } from '@/lib/subtitles';
import { taskFormat } from '@/lib/taskRows';
import { resolveRecordThumbnails } from '@/lib/thumbnails';
import { useAnalysisStore, type AnalysisRecord } from '@/stores/analysis';
import { useQueueStore } from '@/stores/queue';
import { useSettingsStore } from '@/stores/settings';
import { t } from '@/i18n';

export const BATCH_ID_PREFIX = 'batch_download_';

/** A failure whose text the error line shows as it is. */
class ShownError extends Error {}

// A refusal's words come from its code where it has one.
function reasonOf(error: unknown): string {
  const coded = codedError(error);
  return coded.code ? errorText(coded) : (coded.error ?? '');
}

function hasEntries(record: AnalysisRecord | null): record is AnalysisRecord & { entries: VideoMetadata[] } {
  return !!record && 'entries' in record && Array.isArray(record.entries);
}

function withAllSelected(record: AnalysisRecord): AnalysisRecord {
  if (!hasEntries(record)) return record;
  return { ...record, entries: record.entries.map((entry) => ({ ...entry, selected: true })) };
}

// What the download record says of the videos found: a card says so, a list leaves them
// unticked. Without an answer the videos stay as they were.
async function markDownloaded(record: AnalysisRecord, untick: boolean): Promise<AnalysisRecord> {
  const videos = hasEntries(record) ? record.entries : [record as VideoMetadata];
  try {
    const marked = withMarks(videos, await backend.getArchiveMarks(archiveVideos(videos)), untick);
    return hasEntries(record) ? { ...record, entries: marked } : (marked[0] as AnalysisRecord);
  } catch (error) {
    console.error('Failed to read the download record', error);
    return record;
  }
}

export function useDownload() {
  const analysis = useAnalysisStore();
  const queue = useQueueStore();
  const settings = useSettingsStore();

  async function analyseSingle(): Promise<AnalysisRecord> {
    let address = analysis.url;
    let playlist = false;
    if (analysis.isMix) {
      if (analysis.scanMix) playlist = true;
      else address = stripPlaylistParams(address);
    }
    const record = (await backend.fetchMetadata(address, playlist)) as AnalysisRecord;
    // Work on the plain record: a long playlist would otherwise be resolved through proxies.
    await resolveRecordThumbnails([record], backend.fetchImage);
    return markDownloaded(withAllSelected(record), skipsDownloaded(settings.settings.skip_downloaded));
  }

  async function analyseBatch(): Promise<AnalysisRecord> {
    const lines = batchAddresses(analysis.url);
    if (!lines.length) throw new ShownError(t('home.noUsableLine'));
    const found: VideoMetadata[] = [];
    for (const line of lines) {
      const address = isMixAddress(line) ? stripPlaylistParams(line) : line;
      try {
        const record = (await backend.fetchMetadata(address, false)) as AnalysisRecord;
        if (!hasEntries(record)) found.push(record as VideoMetadata);
      } catch (error) {
        console.error(`Failed to parse ${line}`, error);
      }
    }
    if (!found.length) throw new ShownError(t('home.nothingFound'));
    await resolveRecordThumbnails(found, backend.fetchImage);
    return {
      id: `${BATCH_ID_PREFIX}${Date.now()}`,
      title: t('home.batchTitle', { count: found.length }, found.length),
      entries: found.map((entry) => ({ ...entry, selected: true })),
    };
  }

  async function analyse(): Promise<void> {
    if (!analysis.url || analysis.loading) return;
    for (const line of analysis.url.split('\n')) {
      if (addressKey(line)) analysis.analysed.add(addressKey(line));
    }
    analysis.loading = true;
    analysis.clearError();
    analysis.startError = null;
    analysis.metadata = null;
    try {
      analysis.metadata = analysis.isBatchMode ? await analyseBatch() : await analyseSingle();
    } catch (error) {
      analysis.fail(error);
    } finally {
      analysis.loading = false;
    }
  }

  // A clip belongs to the single video it was typed for; a list's entries download whole.
  async function startOne(address: string, metadata: VideoMetadata, clip = false): Promise<void> {
    const plain = toRaw(metadata);
    const { mode, languages, auto } = analysis.subtitles;
    const options: DownloadOptions = { ...toRaw(analysis.options) };
    const subtitles = subtitleChoice(mode, languages, auto);
    if (subtitles) options.subtitles = subtitles;
    const section = clip ? clipSection(analysis.clip.start, analysis.clip.end) : undefined;
    if (section) options.section = section;
    const id = await backend.startDownload(address, options, plain);
    queue.addTask({
      id,
      title: plain.title,
      thumbnail: plain.thumbnail,
      format: taskFormat(options),
      progress: 0,
      speed: '-',
      status: 'pending',
      source: { url: address, options, metadata: plain },
    });
  }

  async function startDownloads(): Promise<void> {
    const record = analysis.metadata;
    if (!record) return;
    if (!analysis.options.output_path) analysis.options.output_path = settings.settings.download_path;
    try {
      if (hasEntries(record)) {
        const chosen = record.entries.filter((entry) => entry.selected);
        if (!chosen.length) {
          analysis.startError = () => t('home.noneSelected');
          return;
        }
        for (const entry of chosen) await startOne(entry.url || watchPageUrl(entry.id), entry);
      } else {
        const video = record as VideoMetadata;
        const { start, end } = analysis.clip;
        if (clipProblem(start, end, video.duration)) {
          analysis.startError = () => clipProblem(start, end, video.duration);
          return;
        }
        const address = analysis.isMix && !analysis.scanMix ? stripPlaylistParams(analysis.url) : analysis.url;
        await startOne(address, video, true);
      }
      analysis.reset();
    } catch (error) {
      const reason = reasonOf(error);
      analysis.startError = () => t('home.startFailed', { reason });
    }
  }

  return { analyse, startDownloads, hasEntries };
}
