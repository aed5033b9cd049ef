import { describe, expect, it } from 'vitest';
import type { VideoMetadata } from '@/backend';
import { archiveVideos, downloadedLabel, withMarks } from './archiveMarks';

const video = (id: string, extra: Partial<VideoMetadata> = {}): VideoMetadata => ({
  id,
  title: id,
  thumbnail: '',
  duration: null,
  uploader: null,
  url: null,
  ...extra,
});

describe('archive marks', () => {
  it('names each video by its extractor and id, leaving out an unknown extractor', () => {
    expect(archiveVideos([video('a', { extractor: 'Youtube' }), video('b')])).toEqual([{ id: 'a', extractor: 'Youtube' }, { id: 'b' }]);
  });

  it('unticks the entries downloaded before and keeps the others as they were', () => {
    const marked = withMarks(
      [video('a', { selected: true }), video('b', { selected: true }), video('c')],
      [
        { downloaded: true, downloaded_at: '2026-12-01T08:00:00Z' },
        { downloaded: false, downloaded_at: null },
        { downloaded: true, downloaded_at: null },
      ],
    );
    expect(marked.map((v) => [v.selected, v.downloaded])).toEqual([
      [false, { at: '2026-12-01T08:00:00Z' }],
      [true, undefined],
      [undefined, { at: null }],
    ]);
  });

  it('keeps them ticked when the setting says so', () => {
    const marked = withMarks([video('a', { selected: true })], [{ downloaded: true, downloaded_at: null }], false);
    expect(marked.map((v) => [v.selected, v.downloaded])).toEqual([[true, { at: null }]]);
  });

  it.each([
    { at: '2026-12-01T08:00:00Z', text: '已下载过 · 2026-12-01' },
    { at: null, text: '已下载过' },
    { at: 'not a time', text: '已下载过' },
  ])('labels $at', ({ at, text }) => {
    expect(downloadedLabel(at)).toBe(text);
  });
});
