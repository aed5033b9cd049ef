const FFMPEG_STATES = ['Checking...', '未安装', 'Error'];

/** FFmpeg's banner line is long: the row says whether it is there and keeps the banner as tooltip. */
export function ffmpegVersionLine(version: string): string {
  return FFMPEG_STATES.includes(version) ? version : '已安装';
}
