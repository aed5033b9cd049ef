import { defineStore } from 'pinia';
import { ref } from 'vue';
import { backend, type DownloadOptions, type JobRecord, type JobState, type ProgressPayload, type VideoMetadata } from '@/backend';
import { stateOf, taskFormat, type TaskAction, type TaskFigures, type TaskStatus } from '@/lib/taskRows';
import { codedError, type CodedError } from '@/lib/errors';
import { failureOf, type Failure } from '@/lib/ytdlpErrors';

export interface Task extends TaskFigures {
  id: string;
  title: string;
  thumbnail?: string;
  /** Short name of what the task produces (MP4, MP3 …). */
  format?: string;
  /** Why the last stop, pause, resume or remove of this row was refused, worded where shown. */
  notice?: CodedError;
  /** Why the job failed, when its last event said it with a code. */
  failure?: Failure;
  /** What started the job, to start it again after it failed. */
  source?: { url: string; options: DownloadOptions; metadata: VideoMetadata };
}

const FIGURES = ['eta_seconds', 'downloaded_bytes', 'total_bytes'] as const;

/** Overwrites the first task with the payload's id; an unknown id changes nothing. */
export function applyProgress(tasks: Task[], payload: ProgressPayload): void {
  const task = tasks.find((candidate) => candidate.id === payload.id);
  if (!task) return;
  task.progress = payload.progress;
  task.speed = payload.speed;
  task.status = payload.status;
  // A figure the event leaves out is one yt-dlp no longer knows.
  for (const key of FIGURES) {
    if (payload[key] === undefined) delete task[key];
    else task[key] = payload[key];
  }
  const failure = failureOf(payload);
  if (failure) task.failure = failure;
  else delete task.failure;
}

// A job's stored state as its row's status: a running one reports as it goes.
const ROW_STATUS: Record<JobState, TaskStatus> = {
  queued: 'queued',
  running: 'downloading',
  paused: 'paused',
  interrupted: 'interrupted',
};

/** The row of a job the backend lists (after a restart, its unfinished jobs). */
export function taskOfJob(job: JobRecord): Task {
  return {
    id: job.id,
    title: job.metadata.title,
    thumbnail: job.metadata.thumbnail || undefined,
    format: taskFormat(job.options),
    progress: job.progress ?? 0,
    speed: '-',
    status: ROW_STATUS[job.state],
    source: { url: job.url, options: job.options, metadata: job.metadata },
  };
}

const ACTIONS: Record<Exclude<TaskAction, 'retry'>, (id: string) => Promise<null>> = {
  pause: (id) => backend.pauseDownload(id),
  resume: (id) => backend.resumeDownload(id),
  stop: (id) => backend.cancelDownload(id),
  remove: (id) => backend.removeJob(id),
};

// The backend answers a new job's id before its first event, but the shell may deliver an
// answer and a batch of events in either order: the newest event of an id without a row
// waits here for its row (a few, not every id the page never adds).
const EARLY_KEPT = 32;

export const useQueueStore = defineStore('queue', () => {
  const tasks = ref<Task[]>([]);
  const early = new Map<string, ProgressPayload>();
  let listening = false;

  function addTask(task: Task): void {
    tasks.value.push(task);
    const waiting = early.get(task.id);
    early.delete(task.id);
    if (waiting) applyProgress(tasks.value, waiting);
  }

  function onProgress(payload: ProgressPayload): void {
    if (tasks.value.some((task) => task.id === payload.id)) return applyProgress(tasks.value, payload);
    early.delete(payload.id);
    early.set(payload.id, payload);
    if (early.size > EARLY_KEPT) early.delete(early.keys().next().value as string);
  }

  /** Drops the rows of ended jobs from the list; their history entries stay. */
  function clearEnded(): void {
    tasks.value = tasks.value.filter((task) => !stateOf(task.status).ended);
  }

  async function initListener(): Promise<void> {
    if (listening) return;
    listening = true;
    try {
      backend.listen('download-progress', onProgress);
    } catch (error) {
      console.error('Failed to listen for download progress', error);
    }
  }

  /** Lists the backend's unfinished jobs that have no row yet, oldest first like the others. */
  async function loadJobs(): Promise<void> {
    try {
      const jobs = await backend.listJobs();
      const known = new Set(tasks.value.map((task) => task.id));
      tasks.value.unshift(...jobs.filter((job) => !known.has(job.id)).map(taskOfJob));
    } catch (error) {
      console.error('Failed to list the download jobs', error);
    }
  }

  /** Starts a failed job again as a new one, in its row's place. */
  async function retry(task: Task): Promise<void> {
    if (!task.source) return;
    const { url, options, metadata } = task.source;
    const id = await backend.startDownload(url, options, metadata);
    const again: Task = { id, title: task.title, progress: 0, speed: '-', status: 'pending', source: task.source };
    if (task.thumbnail) again.thumbnail = task.thumbnail;
    if (task.format) again.format = task.format;
    const at = tasks.value.indexOf(task);
    if (at >= 0) tasks.value.splice(at, 1, again);
  }

  /** Asks the backend; the row follows its events, or, refused, shows why. */
  async function act(id: string, action: TaskAction): Promise<void> {
    const task = tasks.value.find((candidate) => candidate.id === id);
    // An ended job has left the backend's list: only its row is left to remove.
    if (action === 'remove' && task && stateOf(task.status).ended) {
      tasks.value = tasks.value.filter((candidate) => candidate !== task);
      return;
    }
    try {
      if (action === 'retry') {
        if (task) await retry(task);
        return;
      }
      await ACTIONS[action](id);
      if (action === 'remove') tasks.value = tasks.value.filter((candidate) => candidate.id !== id);
      else if (task) delete task.notice;
    } catch (error) {
      if (task) task.notice = codedError(error);
    }
  }

  return { tasks, addTask, clearEnded, initListener, loadJobs, act };
});
