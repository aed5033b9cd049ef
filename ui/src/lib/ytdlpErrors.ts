// What a failure that the backend sends with a code says to the user. The backend sends the
// code, its params and yt-dlp's own words (the detail); the sentences live here alone, each
// beside its English form, with what the user can do about it where something helps.

/** A failure as the backend sends it beside its error text. */
export interface Failure {
  code: string;
  params: Record<string, string>;
  /** The tool's own last words on it; empty when there are none. */
  detail: string;
}

/** Something the user can do about a failure from where it is shown. */
export type FailureAction = 'update-ytdlp' | 'update-ffmpeg' | 'open-settings';

export interface Words {
  zh: string;
  en: string;
}

interface CodeWords extends Words {
  action?: FailureAction;
}

export const UNKNOWN_CODE = 'ytdlp.unknown';

/** Each code's sentence; `{name}` stands for the param of that name. */
export const FAILURE_WORDS: Record<string, CodeWords> = {
  'ytdlp.not_found': {
    zh: '找不到该视频（HTTP {status}）：地址可能有误，或视频已被删除',
    en: 'Video not found (HTTP {status}): the address may be wrong, or the video was deleted',
  },
  'ytdlp.forbidden': { zh: '网站拒绝了访问（HTTP 403）', en: 'The site refused access (HTTP 403)' },
  'ytdlp.too_many_requests': {
    zh: '请求过于频繁（HTTP 429）：请稍后再试',
    en: 'Too many requests (HTTP 429): try again later',
  },
  'ytdlp.private_video': {
    zh: '这是私享视频：只有获得授权的账号才能观看',
    en: 'This video is private: only accounts that were granted access can watch it',
    action: 'open-settings',
  },
  'ytdlp.sign_in_required': {
    zh: '此视频需要登录：请在设置中选择浏览器 Cookie',
    en: "This video needs a signed-in user: choose a browser's cookies in Settings",
    action: 'open-settings',
  },
  'ytdlp.unavailable': { zh: '视频无法观看：可能已被删除或下架', en: 'The video is unavailable: it may have been removed' },
  'ytdlp.geo_restricted': { zh: '此视频在你所在的地区不可用', en: 'This video is not available in your region' },
  'ytdlp.unsupported_url': {
    zh: '不支持此地址：页面上没有找到可下载的视频',
    en: 'Unsupported address: no video to download was found on this page',
  },
  'ytdlp.site_changed': {
    zh: '网站已改版，当前的 yt-dlp 无法读取：请更新 yt-dlp',
    en: 'The site has changed and this yt-dlp cannot read it: update yt-dlp',
    action: 'update-ytdlp',
  },
  'ytdlp.format_unavailable': {
    zh: '视频没有所选的格式或画质：请换一个再试',
    en: 'The video has no such format or quality: choose another',
  },
  'ytdlp.network_unreachable': {
    zh: '无法连接网络：请检查网络连接或代理设置',
    en: 'No network: check your connection or the proxy settings',
  },
  'ytdlp.timed_out': { zh: '连接超时：网站长时间没有响应', en: 'The connection timed out: the site did not answer' },
  'ytdlp.connection_refused': {
    zh: '连接被拒绝：服务器没有接受连接',
    en: 'Connection refused: the server did not accept the connection',
  },
  'ytdlp.disk_full': {
    zh: '磁盘空间不足：请清理磁盘或换一个下载文件夹',
    en: 'The disk is full: free some space or choose another download folder',
    action: 'open-settings',
  },
  'ytdlp.folder_not_writable': {
    zh: '无法写入下载文件夹：请检查文件夹权限或换一个文件夹',
    en: 'Cannot write to the download folder: check its permissions or choose another',
    action: 'open-settings',
  },
  'ytdlp.file_name_too_long': {
    zh: '文件名过长：请在设置中缩短文件名模板',
    en: 'The file name is too long: shorten the file-name template in Settings',
    action: 'open-settings',
  },
  'ytdlp.ffmpeg_missing': {
    zh: '缺少 FFmpeg：请更新 FFmpeg',
    en: 'FFmpeg is missing: update FFmpeg',
    action: 'update-ffmpeg',
  },
  'ytdlp.postprocessing_failed': {
    zh: '后期处理失败：FFmpeg 无法转换或合并文件',
    en: 'Post-processing failed: FFmpeg could not convert or merge the file',
  },
  [UNKNOWN_CODE]: { zh: 'yt-dlp 报告了一个错误', en: 'yt-dlp reported an error' },
  'download.not_started': { zh: '下载未能开始', en: 'The download could not start' },
  'download.ytdlp_lost': { zh: '无法等待 yt-dlp 结束', en: 'Lost track of yt-dlp' },
  'download.outside_folder': {
    zh: 'yt-dlp 要写入下载文件夹之外的文件，已停止下载',
    en: 'yt-dlp was about to write outside the download folder, so the download was stopped',
  },
};

export const ACTION_WORDS: Record<FailureAction, Words & { busy?: Words }> = {
  'update-ytdlp': { zh: '更新 yt-dlp', en: 'Update yt-dlp', busy: { zh: '正在更新 yt-dlp…', en: 'Updating yt-dlp…' } },
  'update-ffmpeg': { zh: '更新 FFmpeg', en: 'Update FFmpeg', busy: { zh: '正在更新 FFmpeg…', en: 'Updating FFmpeg…' } },
  'open-settings': { zh: '打开设置', en: 'Open Settings' },
};

/** The other words around a failure: the detail's summary and the row's buttons. */
export const FAILURE_UI_WORDS = {
  details: { zh: '详情', en: 'Details' },
  retry: { zh: '重试', en: 'Retry' },
} satisfies Record<string, Words>;

/** The names a sentence uses, in the order it uses them. */
export function placeholders(sentence: string): string[] {
  return [...sentence.matchAll(/\{(\w+)\}/g)].map((match) => match[1]!);
}

function fill(sentence: string, params: Record<string, string>): string {
  return sentence.replace(/\{(\w+)\}/g, (whole, name: string) => params[name] ?? whole);
}

function textRecord(value: unknown): Record<string, string> {
  if (!value || typeof value !== 'object') return {};
  return Object.fromEntries(Object.entries(value).filter((entry): entry is [string, string] => typeof entry[1] === 'string'));
}

/**
 * The failure a rejected command or a final "error" event carries, or null when it has no
 * code (a failure of an earlier backend, or one the page words from its text alone).
 */
export function failureOf(value: unknown): Failure | null {
  if (!value || typeof value !== 'object') return null;
  const { code, params, detail } = value as { code?: unknown; params?: unknown; detail?: unknown };
  if (typeof code !== 'string' || !code) return null;
  return { code, params: textRecord(params), detail: typeof detail === 'string' ? detail : '' };
}

export interface FailureLook {
  /** One line for the user. */
  text: string;
  action?: FailureAction;
  /** yt-dlp's words, shown on request. */
  detail: string;
}

/** What the user reads of a failure; a code this page does not know reads as yt-dlp's error. */
export function describeFailure(failure: Failure): FailureLook {
  const words = FAILURE_WORDS[failure.code] ?? FAILURE_WORDS[UNKNOWN_CODE]!;
  const look: FailureLook = { text: fill(words.zh, failure.params), detail: failure.detail };
  if (words.action) look.action = words.action;
  return look;
}
