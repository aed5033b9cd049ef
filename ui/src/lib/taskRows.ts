import type { DownloadOptions, JobState, ProgressPayload, ProgressStatus } from '@/backend';
import { currentLocale, t } from '@/i18n';
import { describeFailure, type Failure, type FailureLook } from './ytdlpErrors';

/** What a row's colours say: waiting, moving, held, done well, done badly, or called off. */
export type TaskTone = 'waiting' | 'running' | 'held' | 'success' | 'error' | 'cancelled';

/** What the user can do to a job from its row. */
export type TaskAction = 'pause' | 'resume' | 'stop' | 'remove' | 'retry';

interface StateLook {
  /** The catalogue key of a fixed word for the state; without one the row shows its live figures. */
  labelKey?: string;
  tone: TaskTone;
  /** The job has ended: its row may be cleared from the list. */
  ended: boolean;
  actions: TaskAction[];
}

/**
 * A row's state: what its progress events say, "pending" until the first one, and a listed
 * job's stored state (a running one reports as it goes).
 */
export type TaskStatus = ProgressStatus | Exclude<JobState, 'running'> | 'pending';

/** Every state a task row knows, by its status. */
export const TASK_STATES: Record<TaskStatus, StateLook> = {
  pending: { labelKey: 'tasks.state.pending', tone: 'waiting', ended: false, actions: ['stop'] },
  queued: { labelKey: 'tasks.state.queued', tone: 'waiting', ended: false, actions: ['pause', 'stop'] },
  downloading: { tone: 'running', ended: false, actions: ['pause', 'stop'] },
  retrying: { labelKey: 'tasks.state.retrying', tone: 'running', ended: false, actions: ['pause', 'stop'] },
  paused: { labelKey: 'tasks.state.paused', tone: 'held', ended: false, actions: ['resume', 'stop'] },
  // Unfinished when the application last ended.
  interrupted: { labelKey: 'tasks.state.interrupted', tone: 'held', ended: false, actions: ['resume', 'remove'] },
  finished: { labelKey: 'tasks.state.finished', tone: 'success', ended: true, actions: [] },
  error: { labelKey: 'tasks.state.error', tone: 'error', ended: true, actions: ['retry', 'remove'] },
  cancelled: { labelKey: 'tasks.state.cancelled', tone: 'cancelled', ended: true, actions: [] },
};

/** Tailwind classes per tone: the state text (AA on the card in both palettes) and the bar. */
export const TONE_CLASSES: Record<TaskTone, { text: string; bar: string }> = {
  waiting: { text: 'text-gray-500 dark:text-gray-400', bar: 'bg-blue-600' },
  running: { text: 'text-gray-600 dark:text-gray-300', bar: 'bg-blue-600' },
  held: { text: 'text-blue-700 dark:text-blue-400', bar: 'bg-blue-400' },
  success: { text: 'text-green-700 dark:text-green-400', bar: 'bg-green-500' },
  error: { text: 'text-red-600 dark:text-red-400', bar: 'bg-red-500' },
  cancelled: { text: 'text-gray-500 dark:text-gray-400', bar: 'bg-gray-400 dark:bg-zinc-600' },
};

/** What a row shows of its job: the figures of its last progress event, absent before one. */
export type TaskFigures = Pick<ProgressPayload, 'progress' | 'eta_seconds' | 'downloaded_bytes' | 'total_bytes'> &
  Partial<Pick<ProgressPayload, 'speed'>> & { status: TaskStatus; failure?: Failure };

export interface TaskLook {
  text: string;
  /** Why a failed job failed, in one line, with what helps and yt-dlp's own words. */
  reason?: FailureLook;
  tone: TaskTone;
  ended: boolean;
  actions: TaskAction[];
  /** Width of the bar in percent of its track. */
  bar: number;
}

// What the backend sends for a job that does not move; like an unknown speed (null), it says
// nothing to the user.
const NO_FIGURE = new Set(['', '-']);

/** A figure with a fixed count of decimals, written as the language shown writes numbers. */
function figure(value: number, digits: number): string {
  return new Intl.NumberFormat(currentLocale(), { minimumFractionDigits: digits, maximumFractionDigits: digits, useGrouping: false }).format(value);
}

function percent(progress: number): string {
  return `${figure(clamp(progress), 1)} %`;
}

/** yt-dlp's "2.99MiB/s" with a space before its unit, as the row writes sizes. */
export function speedText(speed: string): string {
  return speed.replace(/^(\d+(?:\.\d+)?)\s*(?=(?:[KMGTPEZY]i)?B\/s$)/, '$1 ');
}

/** Time left as yt-dlp counts it: minutes and seconds, hours in front once there are any. */
export function etaText(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  const two = (n: number) => String(n).padStart(2, '0');
  const hours = Math.floor(whole / 3600);
  const rest = `${two(Math.floor((whole % 3600) / 60))}:${two(whole % 60)}`;
  return hours ? `${hours}:${rest}` : rest;
}

const BYTE_UNITS = ['B', 'KiB', 'MiB', 'GiB', 'TiB'];

/** A byte count in yt-dlp's binary units: 1289748 → "1.23 MiB". */
export function bytesText(bytes: number): string {
  let value = Math.max(0, bytes);
  let unit = 0;
  while (value >= 1024 && unit < BYTE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${figure(value, 2)} ${BYTE_UNITS[unit]}`;
}

/** "45.3 % · 2.99 MiB/s · 00:02 left", leaving out what yt-dlp does not know. */
function figures(task: TaskFigures): string {
  const unknownTotal = task.total_bytes === undefined && task.downloaded_bytes !== undefined;
  const parts = [unknownTotal ? t('tasks.downloaded', { size: bytesText(task.downloaded_bytes!) }) : percent(task.progress)];
  const speed = task.speed ?? '';
  if (!NO_FIGURE.has(speed)) parts.push(speedText(speed));
  if (task.eta_seconds !== undefined) parts.push(t('tasks.remaining', { eta: etaText(task.eta_seconds) }));
  return parts.join(' · ');
}

function clamp(progress: number): number {
  return Number.isFinite(progress) ? Math.min(100, Math.max(0, progress)) : 0;
}

export function stateOf(status: TaskStatus): StateLook {
  return TASK_STATES[status];
}

/** How a row reads and colours itself for its task's current figures. */
export function taskLook(task: TaskFigures): TaskLook {
  const state = stateOf(task.status);
  // A failed job reports no progress; a full red bar marks the row as failed at a glance.
  const bar = task.status === 'error' ? 100 : clamp(task.progress);
  const label = state.labelKey ? t(state.labelKey) : undefined;
  const look: TaskLook = { text: label ?? figures(task), tone: state.tone, ended: state.ended, bar, actions: state.actions };
  // An interrupted job says how far it had got, so that resuming it is worth the choice.
  if (task.status === 'interrupted' && clamp(task.progress) > 0) look.text = `${label} · ${percent(task.progress)}`;
  if (task.status === 'error' && task.failure) look.reason = describeFailure(task.failure);
  return look;
}

const FORMAT_NAMES: Record<string, string> = {
  mp4: 'MP4',
  webm: 'WebM',
  mkv: 'MKV',
  flv: 'FLV',
  avi: 'AVI',
  mp3: 'MP3',
  m4a: 'M4A',
  aac: 'AAC',
  opus: 'Opus',
  vorbis: 'Vorbis',
  wav: 'WAV',
  flac: 'FLAC',
};

// A task keeps what it produces as a code, so that its row names it in the language shown
// whenever it is drawn: the output format, or the kind of an original one.
const ORIGINAL_AUDIO = 'original:audio';
const ORIGINAL_VIDEO = 'original:video';

/** What a task produces, so that an audio and a video task of one clip differ (see taskFormatLabel). */
export function taskFormat(options: Pick<DownloadOptions, 'is_audio_only' | 'output_format'>): string {
  if (options.output_format === 'original' || !options.output_format) return options.is_audio_only ? ORIGINAL_AUDIO : ORIGINAL_VIDEO;
  return options.output_format;
}

/** A task's format as its row shows it: "MP4", "视频 · 原格式". */
export function taskFormatLabel(format: string): string {
  if (format === ORIGINAL_AUDIO || format === ORIGINAL_VIDEO) {
    const kind = t(format === ORIGINAL_AUDIO ? 'tasks.audio' : 'tasks.video');
    return t('tasks.format', { kind, format: t('options.original') });
  }
  return FORMAT_NAMES[format] ?? format.toUpperCase();
}

/** A stored output format ("original", "mp3") as the Download rows name it ("原格式", "MP3"). */
export function formatLabel(format: string): string {
  if (!format || format === 'original') return t('options.original');
  return FORMAT_NAMES[format] ?? format.toUpperCase();
}
