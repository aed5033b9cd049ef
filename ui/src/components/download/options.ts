import type { SelectOption } from '../AppSelect.vue';
import { choice } from '@/i18n';

export const VIDEO_FORMAT_OPTIONS: SelectOption<string>[] = [
  choice('options.original', 'original'),
  { label: 'MP4', value: 'mp4' },
  { label: 'WebM', value: 'webm' },
  { label: 'Matroska (MKV)', value: 'mkv' },
  { label: 'FLV', value: 'flv' },
  { label: 'AVI', value: 'avi' },
];

export const AUDIO_FORMAT_OPTIONS: SelectOption<string>[] = [
  choice('options.original', 'original'),
  { label: 'MP3', value: 'mp3' },
  { label: 'M4A', value: 'm4a' },
  { label: 'AAC', value: 'aac' },
  { label: 'Opus', value: 'opus' },
  { label: 'Vorbis', value: 'vorbis' },
  { label: 'WAV', value: 'wav' },
  { label: 'FLAC', value: 'flac' },
];
