// What the page knows of each helper tool. The version commands answer display texts, a few
// of them fixed ("未安装", "未知"); this module alone reads those answers, and alone writes
// every text the tool rows show, so the rest of the page works with the typed state.
import { t } from '@/i18n';
import { errorText, type CodedError } from './errors';

export type ToolKey = 'ytdlp' | 'quickjs' | 'ffmpeg';

export type ToolState =
  /** The start-up check has not ended yet. */
  | { kind: 'checking' }
  /** The start-up check or a version command failed. */
  | { kind: 'failed' }
  /** The tool is not in the tool folder. */
  | { kind: 'missing' }
  /** The tool is there but could not say its version. */
  | { kind: 'unknown' }
  /** The tool is there; `answer` is what its version command said. */
  | { kind: 'installed'; answer: string };

export const CHECKING: ToolState = Object.freeze({ kind: 'checking' });
export const FAILED: ToolState = Object.freeze({ kind: 'failed' });

// The backend's fixed answers (helper_tools/tools.hpp).
const NOT_INSTALLED_ANSWER = '未安装';
const UNKNOWN_ANSWER = '未知';
// QuickJS is not asked its version: it answers only that it is there.
const INSTALLED_ANSWER = '已安装';

/** A version command's answer as a state. */
export function toolState(answer: string): ToolState {
  if (answer === NOT_INSTALLED_ANSWER) return { kind: 'missing' };
  if (answer === UNKNOWN_ANSWER) return { kind: 'unknown' };
  return { kind: 'installed', answer };
}

const STATE_KEYS: Record<Exclude<ToolState['kind'], 'installed'>, string> = {
  checking: 'tools.checking',
  failed: 'tools.failed',
  missing: 'tools.missing',
  unknown: 'tools.unknown',
};

export interface ToolLine {
  text: string;
  tooltip?: string;
}

/**
 * A tool row's version line, in the language shown for every state. yt-dlp's version number follows a
 * "v" (no other text does); QuickJS answers only whether it is there; FFmpeg's banner line is
 * long, so its row says it is installed and keeps the banner as tooltip.
 */
export function toolLine(tool: ToolKey, state: ToolState): ToolLine {
  if (state.kind === 'installed' && state.answer === INSTALLED_ANSWER) return { text: t('tools.installed') };
  const text = state.kind === 'installed' ? state.answer : t(STATE_KEYS[state.kind]);
  if (tool === 'ytdlp') return { text: state.kind === 'installed' && /^\d/.test(text) ? `v${text}` : text };
  if (tool === 'ffmpeg' && state.kind === 'installed') return { text: t('tools.installed'), tooltip: state.answer };
  return { text };
}

/** The log id of the page's lines about the tools' updates. */
export const TOOLS_LOG_ID = 'Tools';

// The update commands' answers (helper_tools/install.cpp), each worded from the catalogue.
const UPDATE_ANSWER_KEYS: Record<string, string> = {
  'yt-dlp 已全新下载': 'tools.answers.ytdlpDownloaded',
  'yt-dlp 已更新': 'tools.answers.ytdlpUpdated',
  'QuickJS 已更新/安装': 'tools.answers.quickjsUpdated',
  'FFmpeg 已安装': 'tools.answers.ffmpegInstalled',
  'FFmpeg 已更新': 'tools.answers.ffmpegUpdated',
};

/** What the last update of a tool said; kept as the backend answered, worded when shown. */
export type UpdateMessage =
  | { kind: 'none' }
  | { kind: 'updating'; tool: string }
  | { kind: 'updated'; answer: string }
  | { kind: 'failed'; tool: string; error: CodedError };

/** The update message in the language shown; an answer the page does not know stays as sent. */
export function updateMessageText(message: UpdateMessage): string {
  switch (message.kind) {
    case 'none':
      return '';
    case 'updating':
      return t('settings.updating', { tool: message.tool });
    case 'updated': {
      const key = UPDATE_ANSWER_KEYS[message.answer];
      return key ? t(key) : message.answer;
    }
    case 'failed':
      return t('settings.toolError', { tool: message.tool, reason: errorText(message.error) });
  }
}
