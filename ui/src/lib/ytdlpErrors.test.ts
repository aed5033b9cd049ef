import { describe, expect, it } from 'vitest';
import protocol from '@/protocol.json';
import enText from '@/locales/en.json?raw';
import zhText from '@/locales/zh-CN.json?raw';
import { describeFailure, failureOf, placeholders, type Failure } from './ytdlpErrors';

const failure = (code: string, params: Record<string, string> = {}, detail = ''): Failure => ({ code, params, detail });

describe('yt-dlp failures in words', () => {
  it.each([
    { name: 'a missing page with its status', failure: failure('ytdlp.not_found', { status: '410' }), text: '找不到该视频（HTTP 410）：地址可能有误，或视频已被删除' },
    { name: 'the sign-in hint', failure: failure('ytdlp.sign_in_required'), text: '此视频需要登录：请在设置中选择浏览器 Cookie', action: 'open-settings' },
    { name: 'a changed site, with the update', failure: failure('ytdlp.site_changed'), text: '网站已改版，当前的 yt-dlp 无法读取：请更新 yt-dlp', action: 'update-ytdlp' },
    { name: 'missing FFmpeg, with its update', failure: failure('ytdlp.ffmpeg_missing'), text: '缺少 FFmpeg：请更新 FFmpeg', action: 'update-ffmpeg' },
    { name: 'a full disk', failure: failure('ytdlp.disk_full'), text: '磁盘空间不足：请清理磁盘或换一个下载文件夹', action: 'open-settings' },
    { name: 'a refused connection', failure: failure('ytdlp.connection_refused'), text: '连接被拒绝：服务器没有接受连接' },
    { name: 'an unknown error', failure: failure('ytdlp.unknown', {}, '[x] y: KeyError'), text: 'yt-dlp 报告了一个错误', detail: '[x] y: KeyError' },
    { name: 'a code of a newer backend', failure: failure('ytdlp.something_new', {}, 'raw'), text: 'yt-dlp 报告了一个错误', detail: 'raw' },
  ])('says $name', ({ failure, text, action, detail }) => {
    const look = describeFailure(failure);
    expect(look.text).toBe(text);
    expect(look.action).toBe(action);
    expect(look.detail).toBe(detail ?? '');
  });

  // Each code's sentence is `errors.<code>` in every catalogue, read as the translators write it
  // (an import would give the build's compiled messages).
  const zh = JSON.parse(zhText);
  const en = JSON.parse(enText);
  const sentences = (catalogue: { errors: Record<string, unknown> }) =>
    Object.fromEntries(
      Object.entries(catalogue.errors).flatMap(([namespace, codes]) =>
        typeof codes === 'object' && codes ? Object.entries(codes).map(([name, text]) => [`${namespace}.${name}`, String(text)]) : [],
      ),
    );

  it('declares the same codes as the protocol, each sentence with exactly its params', () => {
    const declared: Record<string, string[]> = protocol.errorCodes.codes;
    for (const catalogue of [zh, en]) {
      const words = sentences(catalogue);
      expect(Object.keys(words).sort()).toEqual(Object.keys(declared).sort());
      for (const [code, text] of Object.entries(words)) {
        expect(placeholders(text).sort(), code).toEqual([...(declared[code] ?? [])].sort());
      }
    }
  });

  it('never tells the user to report a bug or update yt-dlp by hand', () => {
    const all = [zh, en].flatMap((catalogue) => [...Object.values(sentences(catalogue)), ...(Object.values(catalogue.failure.actions) as string[])]);
    for (const text of all) expect(text).not.toMatch(/report this|file a bug|反馈|yt-dlp -U/i);
  });

  it.each([
    { name: 'a rejected command', value: Object.assign(new Error('yt-dlp error: …'), { code: 'ytdlp.timed_out', params: {}, detail: 'timed out' }), found: failure('ytdlp.timed_out', {}, 'timed out') },
    { name: 'a final event', value: { id: 'j', status: 'error', code: 'ytdlp.not_found', params: { status: '404', bad: 4 }, detail: 'd' }, found: failure('ytdlp.not_found', { status: '404' }, 'd') },
    { name: 'an error without a code', value: new Error('无效的地址'), found: null },
    { name: 'a plain text', value: 'yt-dlp error: x', found: null },
    { name: 'nothing', value: undefined, found: null },
  ])('reads the failure of $name', ({ value, found }) => {
    expect(failureOf(value)).toEqual(found);
  });
});
