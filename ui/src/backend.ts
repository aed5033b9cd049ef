// The one module that reaches the shell. Pages and stores call the typed functions below;
// tests replace this module (see testing/backendMock.ts).
import { installFakeBridge } from './testing/fakeBridge';
import { devScript } from './testing/devScript';

export type Theme = 'light' | 'dark' | 'system';

export interface Settings {
  download_path: string;
  theme: Theme | string;
  last_updated: string | null;
  [extra: string]: unknown;
}

export interface HistoryItem {
  id: string;
  title: string;
  thumbnail: string;
  url: string;
  output_path: string;
  timestamp: string;
  status: string;
  format: string;
}

export interface VideoMetadata {
  id: string;
  title: string;
  thumbnail: string;
  duration: number | null;
  uploader: string | null;
  url: string | null;
  /** Added by the pages to playlist entries; the backend ignores it. */
  selected?: boolean;
}

export interface PlaylistMetadata {
  id: string;
  title: string;
  entries: VideoMetadata[];
}

export type MetadataResult = VideoMetadata | PlaylistMetadata;

export interface DownloadOptions {
  is_audio_only: boolean;
  quality: string;
  output_path: string;
  output_format: string;
}

export interface ProgressPayload {
  id: string;
  progress: number;
  speed?: string;
  status: string;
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

export const DOWNLOAD_PROGRESS = 'download-progress';
export const DOWNLOAD_LOG = 'download-log';
export const TOOL_INSTALL_PROGRESS = 'tool-install-progress';

export interface EventPayloads {
  [DOWNLOAD_PROGRESS]: ProgressPayload;
  [DOWNLOAD_LOG]: LogPayload;
  [TOOL_INSTALL_PROGRESS]: ToolInstallProgress;
}
export type EventName = keyof EventPayloads;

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

/** Every command the pages call, over any bridge. */
export function createBackend(bridge: () => Bridge) {
  async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    try {
      return (await bridge().invoke(command, args)) as T;
    } catch (reason) {
      throw toError(reason);
    }
  }

  function listen<E extends EventName>(event: E, handler: (payload: EventPayloads[E]) => void): () => void {
    return bridge().listen(event, ({ payload }) => handler(payload as EventPayloads[E]));
  }

  return {
    invoke,
    listen,
    getSettings: () => invoke<Settings>('get_settings'),
    saveSettings: (settings: Settings) => invoke<null>('save_settings', { settings }),
    getHistory: () => invoke<HistoryItem[]>('get_history'),
    clearHistory: () => invoke<null>('clear_history'),
    deleteHistoryItem: (id: string) => invoke<null>('delete_history_item', { id }),
    openInExplorer: (path: string) => invoke<null>('open_in_explorer', { path }),
    getYtdlpVersion: () => invoke<string>('get_ytdlp_version'),
    getQuickjsVersion: () => invoke<string>('get_quickjs_version'),
    getFfmpegVersion: () => invoke<string>('get_ffmpeg_version'),
    initYtdlp: () => invoke<boolean>('init_ytdlp'),
    updateYtdlp: () => invoke<string>('update_ytdlp'),
    updateQuickjs: () => invoke<string>('update_quickjs'),
    updateFfmpeg: () => invoke<string>('update_ffmpeg'),
    fetchMetadata: (url: string, parseMixPlaylist: boolean) =>
      invoke<MetadataResult>('fetch_metadata', { url, parseMixPlaylist }),
    startDownload: (url: string, options: DownloadOptions, metadata: VideoMetadata) =>
      invoke<string>('start_download', { url, options, metadata }),
    fetchImage: (url: string) => invoke<string>('fetch_image', { url }),
    closeSplash: () => invoke<null>('close_splash'),
    /** Ends the application. */
    quitApp: () => invoke<null>('quit_app'),
    /** The native folder chooser; resolves to the chosen path, or null when cancelled. */
    pickFolder: (defaultPath: string) => invoke<string | null>('shell:pick_folder', { defaultPath }),
    openUrl: (url: string) => invoke<null>('shell:open_url', { url }),
    /** Asks the shell to start moving the window under the pointer. */
    startDragging: () => invoke<null>('shell:start_drag'),
  };
}

export type Backend = ReturnType<typeof createBackend>;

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

export const {
  invoke,
  listen,
  getSettings,
  saveSettings,
  getHistory,
  clearHistory,
  deleteHistoryItem,
  openInExplorer,
  getYtdlpVersion,
  getQuickjsVersion,
  getFfmpegVersion,
  initYtdlp,
  updateYtdlp,
  updateQuickjs,
  updateFfmpeg,
  fetchMetadata,
  startDragging,
  startDownload,
  fetchImage,
  closeSplash,
  quitApp,
  pickFolder,
  openUrl,
} = createBackend(shellBridge);
