// The one module that reaches the shell. Pages and stores call `backend`'s typed functions,
// one per command of protocol.json; tests run it against the fake shell of testing/.
import protocol from './protocol.json';
import { installFakeBridge } from './testing/fakeBridge';
import { devScript } from './testing/devScript';

export type Theme = 'light' | 'dark' | 'system';

export interface CookieSettings {
  source: 'none' | 'browser' | 'file';
  browser: 'firefox' | 'chrome' | 'chromium' | 'edge' | 'brave';
  /** Empty: the browser's default profile. */
  profile: string;
  /** A Netscape cookies file. */
  file: string;
}

export interface SponsorBlockSettings {
  mode: 'off' | 'mark' | 'remove';
  categories: string[];
}

export interface Settings {
  download_path: string;
  theme: Theme | string;
  last_updated: string | null;
  // What every yt-dlp run gets; absent in records of earlier versions (see lib/ytdlpSettings).
  cookies?: CookieSettings;
  sponsorblock?: SponsorBlockSettings;
  embed_metadata?: boolean;
  /** "2M", "500K"; empty: no limit. */
  rate_limit?: string;
  proxy?: string;
  filename_template?: string;
  /** 1 to 10; absent in records of earlier versions, which the backend reads as 3. */
  max_concurrent_downloads?: number;
  /** A desktop notification when a download ends; absent means on. */
  notifications?: boolean;
  /** A playlist's entries downloaded before start unticked; absent means on. */
  skip_downloaded?: boolean;
  [extra: string]: unknown;
}

/**
 * `secret_store`: the system's keyring; `this_run`: no keyring answered, so it is kept in
 * memory until the application ends; `lost`: settings.json names one no keyring has.
 */
export type ProxyPasswordKeeping = 'none' | 'secret_store' | 'this_run' | 'lost';

export interface HistoryItem {
  id: string;
  title: string;
  thumbnail: string;
  url: string;
  output_path: string;
  timestamp: string;
  status: string;
  format: string;
  /** Not recorded by this version; searched when a record has it. */
  uploader?: string;
}

/** A video as the download archive names it: yt-dlp's extractor key and the video's id. */
export interface ArchiveVideo {
  id: string;
  extractor?: string;
}

export type CheckInterval = 'hourly' | 'every_6_hours' | 'daily' | 'manual';

export interface SubscriptionFilters {
  title_contains: string;
  title_excludes: string;
  min_seconds: number | null;
  max_seconds: number | null;
  /** "2026-12-01" (that day included), or empty. */
  published_after: string;
  skip_live: boolean;
}

/** What the page sends to add (`from_now_on`: mark what is there as seen) or edit one. */
export interface SubscriptionForm {
  url: string;
  /** Empty: the feed's own title, once the first check has read it. */
  name: string;
  options: DownloadOptions;
  interval: CheckInterval;
  filters: SubscriptionFilters;
  from_now_on?: boolean;
}

export interface Subscription extends Omit<SubscriptionForm, 'from_now_on'> {
  id: string;
  paused: boolean;
  first_check_marks_seen: boolean;
  added_at: string;
  last_check: string | null;
  next_check: string | null;
  /** none, ok, failed or rate_limited */
  last_outcome: string;
  failures_in_row: number;
  /** In words; empty after a check that went well. */
  last_error: string;
  last_found: number;
  total_found: number;
  seen_count: number;
}

export interface ArchiveMark {
  downloaded: boolean;
  /** RFC 3339; null when not known (a line imported from a yt-dlp archive). */
  downloaded_at: string | null;
}

/** A stored file that could not be read, moved aside so that recording goes on. */
export interface SetAsideFile {
  /** "history.json", "settings.json" … */
  file: string;
  moved_to: string;
  /** The reader's own words for what was wrong. */
  reason: string;
  /** What the user is told, on the file's page and in the log. */
  message: string;
}

/** The best format of one picture height; `size` in bytes with the sound it needs, null when unknown. */
export interface HeightFormat {
  height: number;
  size: number | null;
  codec: string;
}

export interface AudioFormat {
  size: number | null;
  codec: string;
}

/** What a single video offers, highest picture first. */
export interface FormatSizes {
  video: HeightFormat[];
  audio: AudioFormat | null;
}

export interface VideoMetadata {
  id: string;
  title: string;
  thumbnail: string;
  duration: number | null;
  uploader: string | null;
  url: string | null;
  /** yt-dlp's extractor key, which with the id names the video in the download archive. */
  extractor?: string;
  /** A single video's subtitle languages; absent for playlist entries and older backends. */
  subtitles?: string[];
  /** A single video's formats; absent for playlist entries and when the site lists none. */
  formats?: FormatSizes;
  /** Added by the pages to playlist entries; the backend ignores it. */
  selected?: boolean;
  /** Added by the pages to a video downloaded before; the backend ignores it. */
  downloaded?: { at: string | null };
}

export interface PlaylistMetadata {
  id: string;
  title: string;
  entries: VideoMetadata[];
}

export type MetadataResult = VideoMetadata | PlaylistMetadata;

export interface SubtitleChoice {
  languages: string[];
  /** Into the video rather than .srt files beside it. */
  embed: boolean;
  /** Also the site's automatic captions. */
  auto: boolean;
}

/** Times as the user typed them ("1:30", "90"); either end may be absent. */
export interface ClipSection {
  start?: string;
  end?: string;
}

export interface DownloadOptions {
  is_audio_only: boolean;
  quality: string;
  output_path: string;
  output_format: string;
  /** Absent: no subtitles. */
  subtitles?: SubtitleChoice;
  /** Absent: the whole video. */
  section?: ClipSection;
}

export interface ProgressPayload {
  id: string;
  progress: number;
  /** yt-dlp's speed text ("2.99MiB/s"), "待定" while unknown, "-" when the job does not move. */
  speed?: string;
  /** downloading, retrying, queued, paused, finished, error or cancelled */
  status: string;
  /** Present only while yt-dlp knows them. */
  eta_seconds?: number;
  downloaded_bytes?: number;
  total_bytes?: number;
}

/** A job that has not ended, as `list_jobs` answers it. */
export interface JobRecord {
  id: string;
  url: string;
  options: DownloadOptions;
  metadata: VideoMetadata;
  /** queued, running, paused, or interrupted (unfinished when the application last ended) */
  state: string;
}

export interface LogPayload {
  id: string;
  message: string;
  level: string;
}

/** How far `init_ytdlp` has come with one tool's download; `total` is null while unknown. */
export interface ToolInstallProgress {
  tool: 'yt-dlp' | 'quickjs' | 'ffmpeg' | string;
  received: number;
  total: number | null;
}

/** What each event of protocol.json carries. */
export interface EventPayloads {
  'download-progress': ProgressPayload;
  'download-log': LogPayload;
  'tool-install-progress': ToolInstallProgress;
}
export type EventName = keyof typeof protocol.events;

/**
 * What each command of protocol.json takes, in the order of its argument keys there, and what
 * it answers. Its page function is named after it (see `functionName`).
 */
export interface Commands {
  get_settings(): Settings;
  save_settings(settings: Settings): null;
  get_history(): HistoryItem[];
  clear_history(): null;
  delete_history_item(id: string): null;
  /** Whether each video was downloaded to its end before (History's deletions keep this), and when. */
  get_archive_marks(videos: ArchiveVideo[]): ArchiveMark[];
  /** Forgets every download ever made ("清除下载记录"). */
  clear_download_archive(): null;
  /** Adds an existing yt-dlp archive file's lines; answers how many were new. */
  import_download_archive(path: string): number;
  /** Every followed channel or playlist, in the order added. */
  list_subscriptions(): Subscription[];
  /** Follows a feed; its first check runs within a minute. */
  add_subscription(subscription: SubscriptionForm): Subscription;
  edit_subscription(id: string, subscription: SubscriptionForm): Subscription;
  pause_subscription(id: string, paused: boolean): Subscription;
  remove_subscription(id: string): null;
  /** Checks it now (waiting for a free listing) and answers it as the check left it. */
  check_subscription(id: string): Subscription;
  /** Every stored file moved aside since the application started, oldest first. */
  get_set_aside_files(): SetAsideFile[];
  /** Where the stored proxy's password is kept (none without one). */
  get_proxy_password_keeping(): ProxyPasswordKeeping;
  open_in_explorer(path: string): null;
  get_ytdlp_version(): string;
  get_quickjs_version(): string;
  get_ffmpeg_version(): string;
  init_ytdlp(): boolean;
  update_ytdlp(): string;
  update_quickjs(): string;
  update_ffmpeg(): string;
  fetch_metadata(url: string, parseMixPlaylist: boolean): MetadataResult;
  start_download(url: string, options: DownloadOptions, metadata: VideoMetadata): string;
  fetch_image(url: string): string;
  /** Ends the job with its processes and removes its partial files; the history says "cancelled". */
  cancel_download(id: string): null;
  /** Ends the job's processes but keeps its partial files for `resume_download`. */
  pause_download(id: string): null;
  resume_download(id: string): null;
  /** Forgets a paused or interrupted job and its partial files. */
  remove_job(id: string): null;
  list_jobs(): JobRecord[];
  close_splash(): null;
  /** Ends the application. */
  quit_app(): null;
  /** The native folder chooser; answers the chosen path, or null when cancelled. */
  'shell:pick_folder'(defaultPath: string): string | null;
  /** The native chooser of one existing file; answers its path, or null when cancelled. */
  'shell:pick_file'(defaultPath: string): string | null;
  'shell:open_url'(url: string): null;
  /** Asks the shell to start moving the window under the pointer. */
  'shell:start_drag'(): null;
  /** The clipboard's text, or null when it holds none. Never logged. */
  'shell:read_clipboard'(): string | null;
}
export type CommandName = keyof typeof protocol.commands;

// A command or event in protocol.json without its types above, or types for one the file
// lacks, fails the type check here and names the odd ones out.
type Unmatched<A, B> = Exclude<keyof A, keyof B> | Exclude<keyof B, keyof A>;
type KeysMatch<A, B> = [Unmatched<A, B>] extends [never] ? true : { unmatched: Unmatched<A, B> };
true satisfies KeysMatch<typeof protocol.commands, Commands>;
true satisfies KeysMatch<typeof protocol.events, EventPayloads>;

type CamelCase<S extends string> = S extends `${infer Head}_${infer Tail}` ? `${Head}${Capitalize<CamelCase<Tail>>}` : S;
/** A command's page function: `fetch_metadata` → `fetchMetadata`, `shell:pick_folder` → `pickFolder`. */
export type FunctionName<C extends string> = CamelCase<C extends `shell:${infer Rest}` ? Rest : C>;

export function functionName(command: string): string {
  const [head = '', ...tail] = command.replace(/^shell:/, '').split('_');
  return head + tail.map((part) => part.charAt(0).toUpperCase() + part.slice(1)).join('');
}

export interface BridgeEvent<P = unknown> {
  event: string;
  payload: P;
}

/** What the shell puts on `window.__VIDLARK__`. */
export interface Bridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: BridgeEvent) => void): () => void;
}

declare global {
  interface Window {
    __VIDLARK__?: Bridge;
  }
}

/**
 * The shell rejects with the command's error text (a string) or with an Error carrying it;
 * callers always get an Error whose message is that text.
 */
export function toError(reason: unknown): Error {
  if (reason instanceof Error) return reason;
  if (typeof reason === 'string') return new Error(reason);
  if (reason && typeof reason === 'object' && typeof (reason as { message?: unknown }).message === 'string') {
    return new Error((reason as { message: string }).message);
  }
  return new Error(reason === undefined || reason === null ? '' : String(reason));
}

/** One typed function per command of protocol.json, and `listen` for its events. */
export type Backend = {
  [C in keyof Commands as FunctionName<C>]: (...args: Parameters<Commands[C]>) => Promise<ReturnType<Commands[C]>>;
} & {
  listen<E extends EventName>(event: E, handler: (payload: EventPayloads[E]) => void): () => void;
};

/** Every command the pages call, over any bridge, built from protocol.json. */
export function createBackend(bridge: () => Bridge): Backend {
  async function invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    try {
      return await bridge().invoke(command, args);
    } catch (reason) {
      throw toError(reason);
    }
  }

  const api: Record<string, unknown> = {
    listen: (event: string, handler: (payload: unknown) => void) => bridge().listen(event, ({ payload }) => handler(payload)),
  };
  for (const [command, keys] of Object.entries(protocol.commands)) {
    api[functionName(command)] = (...values: unknown[]) =>
      invoke(command, Object.fromEntries(keys.map((key, index) => [key, values[index]])));
  }
  return api as Backend;
}

// Under `vite dev` in a plain browser there is no shell: a fake one stands in so the pages
// can be worked on without the application. Production builds drop this branch.
function shellBridge(): Bridge {
  if (!window.__VIDLARK__ && import.meta.env.DEV && import.meta.env.MODE !== 'test') {
    installFakeBridge(devScript());
  }
  const bridge = window.__VIDLARK__;
  if (!bridge) throw new Error('The application shell is not available');
  return bridge;
}

export const backend = createBackend(shellBridge);
