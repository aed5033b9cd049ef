import { describe, expect, it } from 'vitest';
import type { VideoMetadata } from '@/backend';
import { useAnalysisStore } from './analysis';

const entry = (id: string, selected?: boolean): VideoMetadata => ({
  id,
  title: id,
  thumbnail: '',
  duration: null,
  uploader: null,
  url: null,
  ...(selected === undefined ? {} : { selected }),
});

const video: VideoMetadata = entry('solo');

describe('analysis store', () => {
  it('reset clears the working state and the clip but keeps batch mode and every option', () => {
    const store = useAnalysisStore();
    Object.assign(store, { url: 'https://a', loading: true, error: 'x', startError: () => 'y', isMix: true, scanMix: true, isBatchMode: true });
    store.failure = { code: 'ytdlp.timed_out', params: {}, detail: 'timed out' };
    store.metadata = video;
    store.options = { is_audio_only: true, quality: '720', output_path: '/music', output_format: 'mp3' };
    store.subtitles = { mode: 'embed', languages: ['en'], auto: true };
    store.clip = { start: '1:30', end: '2:00' };
    store.analysed.add('https://a');
    store.reset();
    expect(store.$state).toEqual({
      url: '',
      loading: false,
      error: '',
      failure: null,
      startError: null,
      metadata: null,
      isMix: false,
      scanMix: false,
      isBatchMode: true,
      options: { is_audio_only: true, quality: '720', output_path: '/music', output_format: 'mp3' },
      subtitles: { mode: 'embed', languages: ['en'], auto: true },
      clip: { start: '', end: '' },
      analysed: new Set(['https://a']),
    });
  });

  it.each([
    {
      name: 'a failure with a code keeps its text and its code',
      reason: Object.assign(new Error('yt-dlp error: ERROR: …'), { code: 'ytdlp.not_found', params: { status: '404' }, detail: 'HTTP Error 404' }),
      error: 'yt-dlp error: ERROR: …',
      failure: { code: 'ytdlp.not_found', params: { status: '404' }, detail: 'HTTP Error 404' },
    },
    { name: 'a failure without one is its text alone', reason: new Error('无效的地址'), error: '无效的地址', failure: null },
  ])('records $name', ({ reason, error, failure }) => {
    const store = useAnalysisStore();
    store.failure = { code: 'ytdlp.unknown', params: {}, detail: 'an earlier one' };
    store.fail(reason);
    expect({ error: store.error, failure: store.failure }).toEqual({ error, failure });
  });

  it('selects, deselects and inverts playlist entries', () => {
    const store = useAnalysisStore();
    store.metadata = { id: 'p', title: 'list', entries: [entry('a', true), entry('b', false), entry('c')] };
    const selected = () => (store.metadata as { entries: VideoMetadata[] }).entries.map((e) => e.selected);

    store.invertSelection();
    expect(selected()).toEqual([false, true, true]);
    store.setAllEntries(false);
    expect(selected()).toEqual([false, false, false]);
    store.setAllEntries(true);
    expect(selected()).toEqual([true, true, true]);
  });

  it.each([
    { name: 'no metadata', metadata: null },
    { name: 'a single video', metadata: video },
  ])('selection actions do nothing with $name', ({ metadata }) => {
    const store = useAnalysisStore();
    store.metadata = metadata;
    store.setAllEntries(true);
    store.invertSelection();
    expect(store.metadata).toEqual(metadata);
  });
});
