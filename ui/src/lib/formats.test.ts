import { describe, expect, it } from 'vitest';
import { approximateSize, DEFAULT_QUALITY_OPTIONS, qualityOptions } from './formats';

const MIB = 1024 * 1024;

describe('approximateSize', () => {
  it.each([
    { bytes: 245 * MIB + 100, text: '约 245 MiB' },
    { bytes: 10 * MIB, text: '约 10 MiB' },
    { bytes: 3.44 * MIB, text: '约 3.4 MiB' },
    { bytes: 1000, text: '约 0.1 MiB' },
    { bytes: 1.25 * 1024 * MIB, text: '约 1.3 GiB' },
    { bytes: null, text: '' },
    { bytes: 0, text: '' },
    { bytes: Number.NaN, text: '' },
  ])('$bytes bytes read "$text"', ({ bytes, text }) => {
    expect(approximateSize(bytes)).toBe(text);
  });
});

describe('qualityOptions', () => {
  it('offers the best and only the heights the video has, highest first, with their sizes', () => {
    const options = qualityOptions({
      video: [
        { height: 720, size: 120 * MIB, codec: 'avc1' },
        { height: 1080, size: 245 * MIB, codec: 'vp9' },
        { height: 360, size: null, codec: 'avc1' },
      ],
      audio: { size: 3 * MIB, codec: 'opus' },
    });
    expect(options).toEqual([
      { label: '最佳画质', value: 'best' },
      { label: '1080p · 约 245 MiB', value: '1080' },
      { label: '720p · 约 120 MiB', value: '720' },
      { label: '360p', value: '360' },
    ]);
  });

  it.each([
    { what: 'no formats member', formats: undefined },
    { what: 'an audio-only video', formats: { video: [], audio: { size: 1, codec: 'mp3' } } },
  ])('falls back to the fixed heights for $what', ({ formats }) => {
    expect(qualityOptions(formats)).toBe(DEFAULT_QUALITY_OPTIONS);
  });
});
