import type { ToolInstallProgress } from '@/backend';

export const SPLASH_TEXT = {
  initial: '正在初始化...',
  checking: '正在检查运行环境...',
  ready: '准备就绪',
} as const;

const TOOL_NAMES: Record<string, string> = { 'yt-dlp': 'yt-dlp', quickjs: 'QuickJS', ffmpeg: 'FFmpeg' };

const MEGABYTE = 1024 * 1024;

function knownTotal(progress: ToolInstallProgress): number | null {
  return typeof progress.total === 'number' && progress.total > 0 ? progress.total : null;
}

/** Received over total, between 0 and 1; null while the size is unknown. */
export function progressFraction(progress: ToolInstallProgress): number | null {
  const total = knownTotal(progress);
  if (total === null) return null;
  return Math.min(1, Math.max(0, progress.received / total));
}

/** "正在下载 FFmpeg… 45 %", or the megabytes received while the size is unknown. */
export function progressText(progress: ToolInstallProgress): string {
  const head = `正在下载 ${TOOL_NAMES[progress.tool] ?? progress.tool}…`;
  const fraction = progressFraction(progress);
  // Floored, so 100 % is shown only once everything has arrived.
  if (fraction !== null) return `${head} ${Math.floor(fraction * 100)} %`;
  if (progress.received > 0) return `${head} ${(progress.received / MEGABYTE).toFixed(1)} MB`;
  return head;
}

/** The failed state's line; an empty error text reads as "未知错误". */
export function startupErrorText(message: string): string {
  return `启动错误: ${message || '未知错误'}`;
}

export interface StartupFailure {
  /** The line in the user's words. */
  status: string;
  /** The backend's own text, shown below it; empty when there is none. */
  cause: string;
}

const UNREACHABLE = /could not resolve|couldn't resolve|failed to connect|connection refused|couldn't connect|network is unreachable|no route to host/i;
const STALLED = /too slow|timed out|timeout/i;

function summary(message: string): string {
  if (UNREACHABLE.test(message)) return '无法连接下载服务器，请检查网络连接';
  if (STALLED.test(message)) return '下载服务器长时间没有响应';
  if (message.startsWith('Failed to download binaries: ')) return '无法下载运行所需的组件';
  return '无法准备运行环境';
}

/** What a failed check shows: a Chinese summary behind "启动错误: " and the cause below it. */
export function startupFailure(message: string): StartupFailure {
  if (!message) return { status: startupErrorText(''), cause: '' };
  return { status: startupErrorText(summary(message)), cause: message };
}
