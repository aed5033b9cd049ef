import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, startSession, startupAnswers, storeField, type FakeDriver, type Session } from './harness';
import { playlist, video } from './fixtures';
import { shotVariants } from './variants';
import type { FakeAnswer } from '../src/testing/fakeBridge';

let session: Session;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

const MIX = 'https://www.youtube.com/watch?v=abc&list=RDabc&index=2&start_radio=1&t=5';

async function open(answers: Record<string, FakeAnswer | FakeAnswer[]> = {}, size = {}) {
  const opened = await openPage(session, { script: startupAnswers(answers), ...size });
  await opened.page.getByRole('heading', { name: '新建下载' }).waitFor();
  return opened;
}

const field = (page: Page) => page.getByLabel('链接');
const analyseButton = (page: Page) => page.getByRole('button', { name: '解析' });
const startButton = (page: Page) => page.getByTestId('start');
const errorLine = (page: Page) => page.getByTestId('error');
const startError = (page: Page) => page.getByTestId('start-error');

async function callsOf(fake: FakeDriver, command: string) {
  return (await fake.calls()).filter((call) => call.command === command);
}

async function analyse(page: Page, text: string) {
  await field(page).fill(text);
  await analyseButton(page).click();
  await page.getByTestId('metadata-card').or(errorLine(page)).first().waitFor();
}

describe('address field', () => {
  it('has the caret whenever the page is shown, and keeps it from one mode to the other', async () => {
    const { page, context } = await open();
    const focused = () => page.evaluate(() => `${document.activeElement?.tagName}:${document.activeElement?.getAttribute('aria-label')}`);
    await expect.poll(focused).toBe('INPUT:链接');
    await page.getByRole('link', { name: '设置' }).click();
    await page.getByRole('heading', { name: '设置', exact: true }).waitFor();
    await page.getByRole('link', { name: '下载' }).click();
    await expect.poll(focused).toBe('INPUT:链接');
    await page.getByRole('button', { name: '批量输入模式' }).click();
    await expect.poll(focused).toBe('TEXTAREA:链接');
    await context.close();
  });
});

describe('analysis', () => {
  it('does nothing for an empty field, and nothing more while a request runs', async () => {
    const { page, context, fake } = await open({ fetch_metadata: { hold: true } });
    await shotVariants(page, 'download-empty');
    await analyseButton(page).click();
    await field(page).press('Enter');
    expect(await callsOf(fake, 'fetch_metadata')).toEqual([]);

    await field(page).fill('   ');
    await field(page).press('Enter');
    await page.getByTestId('analysing').waitFor();
    await field(page).press('Enter');
    await analyseButton(page).click({ force: true });
    const calls = await callsOf(fake, 'fetch_metadata');
    expect(calls.map((call) => call.args)).toEqual([{ url: '   ', parseMixPlaylist: false }]);
    expect(await analyseButton(page).isDisabled()).toBe(true);
    await shotVariants(page, 'download-loading');

    await fake.release('fetch_metadata', { error: 'ERROR: [generic] Unsupported URL:    ' });
    await errorLine(page).waitFor();
    expect(await errorLine(page).textContent()).toContain('ERROR: [generic] Unsupported URL:');
    await shotVariants(page, 'download-error');
    await context.close();
  });

  it("words a failure by its code, offers the update, and keeps yt-dlp's words behind 详情", async () => {
    const detail = '[youtube] abc: Unable to extract uploader id';
    const { page, context, fake } = await open({
      fetch_metadata: [
        { error: `yt-dlp error: ERROR: ${detail}; please report this issue on …`, code: 'ytdlp.site_changed', params: {}, detail },
        { error: 'yt-dlp error: ERROR: [x] y: KeyError', code: 'ytdlp.unknown', params: {}, detail: '[x] y: KeyError' },
      ],
      update_ytdlp: { ok: 'yt-dlp 已更新到 2025.12.01' },
    });
    await analyse(page, 'https://www.youtube.com/watch?v=abc');
    expect(await page.getByTestId('error-text').textContent()).toBe('网站已改版，当前的 yt-dlp 无法读取：请更新 yt-dlp');
    expect(await errorLine(page).textContent()).not.toMatch(/report this issue|yt-dlp -U/);
    expect(await page.getByText(detail).isVisible()).toBe(false);
    await page.getByText('详情').click();
    expect(await page.getByText(detail).isVisible()).toBe(true);
    await shotVariants(page, 'download-error-coded');

    await page.getByRole('button', { name: '更新 yt-dlp' }).click();
    await expect.poll(() => page.getByTestId('error-outcome').textContent()).toBe('yt-dlp 已更新到 2025.12.01');
    expect(await callsOf(fake, 'update_ytdlp')).toHaveLength(1);

    await analyseButton(page).click();
    await expect.poll(() => page.getByTestId('error-text').textContent()).toBe('yt-dlp 报告了一个错误');
    expect(await page.getByTestId('error-action').count()).toBe(0);
    await page.getByText('详情').click();
    expect(await page.getByText('[x] y: KeyError').isVisible()).toBe(true);
    await context.close();
  });

  it.each([
    {
      name: 'mix with the switch off is stripped for the request and the download',
      address: MIX,
      switchOn: false,
      sent: { url: 'https://www.youtube.com/watch?v=abc&t=5', parseMixPlaylist: false },
    },
    {
      name: 'mix with the switch on asks for the playlist',
      address: MIX,
      switchOn: true,
      sent: { url: MIX, parseMixPlaylist: true },
    },
  ])('$name', async ({ address, switchOn, sent }) => {
    const { page, context, fake } = await open({
      fetch_metadata: { ok: video(1, { title: '单个视频', uploader: '某频道' }) },
      start_download: { ok: 'job-1' },
    });
    await field(page).fill(address);
    const toggle = page.getByRole('switch', { name: '解析播放列表 (前20项)' });
    await toggle.waitFor();
    if (switchOn) await toggle.click();
    if (!switchOn) await shotVariants(page, 'download-mix-switch');
    await analyseButton(page).click();
    await page.getByTestId('single').waitFor();
    if (!switchOn) await shotVariants(page, 'download-single');
    expect((await callsOf(fake, 'fetch_metadata')).map((call) => call.args)).toEqual([sent]);

    await startButton(page).click();
    await page.getByTestId('task').waitFor();
    const [download] = await callsOf(fake, 'start_download');
    expect(download!.args.url).toBe(switchOn ? MIX : sent.url);
    // A successful start clears the field, the card and the switch.
    expect(await field(page).inputValue()).toBe('');
    expect(await page.getByTestId('metadata-card').count()).toBe(0);
    expect(await toggle.count()).toBe(0);
    await context.close();
  });

  it('sends a playlist address without v= whole and lists its entries', async () => {
    const { page, context, fake } = await open({ fetch_metadata: { ok: playlist(3) } });
    await field(page).fill('https://www.youtube.com/playlist?list=PL1');
    expect(await page.getByRole('switch').count()).toBe(0);
    await analyseButton(page).click();
    await page.getByTestId('entries').waitFor();
    expect((await callsOf(fake, 'fetch_metadata'))[0]!.args).toEqual({
      url: 'https://www.youtube.com/playlist?list=PL1',
      parseMixPlaylist: false,
    });
    expect(await page.getByTestId('entry').count()).toBe(3);
    expect(await page.getByText('3 个视频').isVisible()).toBe(true);
    expect(await page.getByTestId('entry-detail').allTextContents()).toEqual(['1:05•频道 1', '2:05•频道 2', '3:05•频道 3']);
    await context.close();
  });
});

describe('thumbnails', () => {
  const IMAGE = 'data:image/svg+xml,<svg xmlns="http://www.w3.org/2000/svg" width="16" height="9"><rect width="16" height="9" fill="%2360a5fa"/></svg>';
  it.each([
    { name: 'a site image shows itself', thumbnail: () => IMAGE, shown: IMAGE, dark: IMAGE },
    { name: 'another site without a still shows the placeholder', thumbnail: () => '', shown: '/placeholder.png', dark: '/placeholder-dark.png' },
    {
      name: 'an image that fails to load shows the placeholder',
      thumbnail: () => `${session.server.origin}/no-such-image.jpg`,
      shown: '/placeholder.png',
      dark: '/placeholder-dark.png',
    },
  ])('$name in the same 16:9 box', async ({ thumbnail, shown, dark }) => {
    const { page, context } = await open({ fetch_metadata: { ok: video(1, { thumbnail: thumbnail() }) } });
    await analyse(page, 'https://a.example/watch?v=1');
    const box = page.getByTestId('single').getByTestId('thumbnail');
    const visibleSource = () => box.locator('img:visible').getAttribute('src');
    await expect.poll(visibleSource).toBe(shown);
    const { width, height } = (await box.boundingBox())!;
    expect(Math.round(width)).toBe(256);
    expect(Math.round(height)).toBe(144);
    await page.evaluate(() => document.documentElement.classList.add('dark'));
    expect(await visibleSource()).toBe(dark);
    await context.close();
  });

  it('fetches image-host thumbnails through the backend, 8 at a time, before showing the list', async () => {
    const entries = playlist(20).entries.map((entry, i) => ({
      ...entry,
      thumbnail: i < 19 ? `https://scontent.cdninstagram.com/${i}.jpg` : 'https://i.ytimg.com/vi/x/hq.jpg',
    }));
    const { page, context, fake } = await open({
      fetch_metadata: { ok: { id: 'PL', title: '图片', entries } },
      fetch_image: { hold: true },
    });
    await field(page).fill('https://www.instagram.com/reels/x');
    await analyseButton(page).click();
    await expect.poll(() => fake.held('fetch_image')).toBe(8);
    expect(await page.getByTestId('metadata-card').count()).toBe(0);
    const shown = 'data:image/svg+xml,<svg xmlns="http://www.w3.org/2000/svg" width="16" height="9"><rect width="16" height="9" fill="%2322c55e"/></svg>';
    await fake.release('fetch_image', { error: 'HTTP 403' });
    for (let released = 1; released < 19; released++) {
      await expect.poll(() => fake.held('fetch_image')).toBeGreaterThan(0);
      await fake.release('fetch_image', { ok: shown });
    }
    await page.getByTestId('entries').waitFor();
    const record = await storeField<{ entries: Array<{ thumbnail: string }> }>(page, 'analysis', 'metadata');
    const sources = record.entries.map((entry) => entry.thumbnail);
    expect(sources[0]).toBe('https://scontent.cdninstagram.com/0.jpg');
    expect(sources.slice(1, 5)).toEqual([shown, shown, shown, shown]);
    const asked = (await callsOf(fake, 'fetch_image')).map((call) => call.args.url);
    expect(asked).toHaveLength(19);
    expect(asked).not.toContain('https://i.ytimg.com/vi/x/hq.jpg');
    await context.close();
  });
});

describe('batch input', () => {
  it('refuses input without a single-video line and sends nothing', async () => {
    const { page, context, fake } = await open();
    await page.getByRole('button', { name: '批量输入模式' }).click();
    await field(page).fill('https://www.youtube.com/playlist?list=PL1\nwww.example.org/watch?v=1\n\n');
    await analyseButton(page).click();
    await errorLine(page).waitFor();
    expect(await errorLine(page).textContent()).toBe('未找到有效的单个视频链接（已忽略纯播放列表链接）。');
    expect(await callsOf(fake, 'fetch_metadata')).toEqual([]);
    await shotVariants(page, 'download-batch-error');
    await context.close();
  });

  it('reports when every request fails or is a playlist', async () => {
    const { page, context, fake } = await open({
      fetch_metadata: [{ error: 'ERROR: 404' }, { ok: playlist(2) }],
    });
    await page.getByRole('button', { name: '批量输入模式' }).click();
    await analyse(page, 'https://a.example/watch?v=1\nhttps://a.example/watch?v=2&list=RD2');
    expect(await errorLine(page).textContent()).toBe('所有链接解析失败或均为播放列表。');
    expect((await callsOf(fake, 'fetch_metadata')).map((call) => call.args.url)).toEqual([
      'https://a.example/watch?v=1',
      'https://a.example/watch?v=2',
    ]);
    await context.close();
  });

  it('lists the same address twice, in input order, keeping the text across modes', async () => {
    const { page, context } = await open({
      fetch_metadata: [{ ok: video(1) }, { ok: video(2) }, { ok: video(1) }],
    });
    await page.getByRole('button', { name: '批量输入模式' }).click();
    await analyse(page, 'https://a.example/watch?v=1\nhttps://b.example/2\nhttps://a.example/watch?v=1');
    expect(await page.getByText('批量解析结果 (3 个视频)').isVisible()).toBe(true);
    // The count is said once, in the title.
    expect(await page.getByText('3 个视频', { exact: true }).count()).toBe(0);
    expect(await page.locator('[data-testid=entry] [data-tip]').allTextContents()).toEqual(['视频 1', '视频 2', '视频 1']);
    await shotVariants(page, 'download-batch-list');
    await page.getByRole('button', { name: '单链接模式' }).click();
    expect(await field(page).inputValue()).toContain('https://a.example/watch?v=1');
    await context.close();
  });
});

describe('list view', () => {
  it('selects all, none and the inverse, and the count follows', async () => {
    const { page, context } = await open({ fetch_metadata: { ok: playlist(4) } });
    await analyse(page, 'https://www.youtube.com/playlist?list=PL1');
    const boxes = page.getByRole('checkbox');
    const checked = async () => (await boxes.evaluateAll((els) => els.map((el) => el.getAttribute('aria-checked')))).join();
    expect(await startButton(page).textContent()).toContain('立即下载 (4)');

    await page.getByRole('button', { name: '取消全选' }).click();
    expect(await checked()).toBe('false,false,false,false');
    expect(await startButton(page).textContent()).toContain('立即下载 (0)');
    await boxes.nth(1).click();
    await boxes.nth(3).click();
    expect(await startButton(page).textContent()).toContain('立即下载 (2)');
    const greyed = await page
      .getByTestId('entry')
      .getByTestId('thumbnail')
      .evaluateAll((els) => els.map((el) => getComputedStyle(el).filter));
    expect(greyed).toEqual(['grayscale(1)', 'none', 'grayscale(1)', 'none']);
    await shotVariants(page, 'download-list-partial');

    await page.getByRole('button', { name: '反选' }).click();
    expect(await checked()).toBe('true,false,true,false');
    await page.getByRole('button', { name: '全选', exact: true }).click();
    expect(await checked()).toBe('true,true,true,true');
    expect(await startButton(page).textContent()).toContain('立即下载 (4)');

    await page.getByRole('button', { name: '取消全选' }).click();
    await startButton(page).click();
    expect(await startError(page).textContent()).toContain('请至少选择一个要下载的视频。');
    expect(await errorLine(page).count()).toBe(0);
    // Beside the button it belongs to, not in the address card.
    const [said, button] = [await startError(page).boundingBox(), await startButton(page).boundingBox()];
    expect(Math.abs(said!.y + said!.height / 2 - (button!.y + button!.height / 2))).toBeLessThan(4);
    expect(said!.x + said!.width).toBeLessThanOrEqual(button!.x);
    await context.close();
  });

  it('marks what was downloaded before: a list leaves it unticked, a card says when and offers to download it again', async () => {
    const { page, context, fake } = await open({
      fetch_metadata: [{ ok: playlist(3, { extractor: 'Youtube' }) }, { ok: video(9, { extractor: 'Youtube' }) }],
      get_archive_marks: [
        {
          ok: [
            { downloaded: false, downloaded_at: null },
            { downloaded: true, downloaded_at: '2026-12-01T08:00:00' },
            { downloaded: true, downloaded_at: null },
          ],
        },
        { ok: [{ downloaded: true, downloaded_at: '2026-12-01T08:00:00' }] },
      ],
      start_download: { ok: 'job-1' },
    });
    await analyse(page, 'https://www.youtube.com/playlist?list=PL1');
    const boxes = page.getByRole('checkbox');
    expect(await boxes.evaluateAll((els) => els.map((el) => el.getAttribute('aria-checked')))).toEqual(['true', 'false', 'false']);
    expect(await page.getByTestId('entry-downloaded').allTextContents()).toEqual(['已下载过 · 2026-12-01', '已下载过']);
    expect(await startButton(page).textContent()).toContain('立即下载 (1)');
    expect((await callsOf(fake, 'get_archive_marks'))[0]!.args).toEqual({
      videos: [1, 2, 3].map((n) => ({ id: `vid${n}`, extractor: 'Youtube' })),
    });

    await analyse(page, 'https://www.youtube.com/watch?v=vid9');
    const notice = page.getByTestId('downloaded-before');
    expect(await notice.textContent()).toContain('已下载过 · 2026-12-01');
    await shotVariants(page, 'download-card-downloaded-before');
    await notice.getByRole('button', { name: '仍然下载' }).click();
    await expect.poll(async () => (await callsOf(fake, 'start_download')).length).toBe(1);
    await context.close();
  });

  it('audio only swaps the format list, greys the quality and resets the format', async () => {
    const { page, context, fake } = await open({ fetch_metadata: { ok: playlist(1) }, start_download: { ok: 'j' } });
    await analyse(page, 'https://www.youtube.com/playlist?list=PL1');
    const quality = page.getByTestId('quality').getByRole('combobox');
    const format = page.getByTestId('format').getByRole('combobox');

    await quality.click();
    await page.getByRole('option', { name: '720p' }).click();
    await format.click();
    expect(await page.getByRole('option').allTextContents()).toEqual(['原格式', 'MP4', 'WebM', 'Matroska (MKV)', 'FLV', 'AVI']);
    await page.getByRole('option', { name: 'WebM' }).click();
    expect(await format.textContent()).toContain('WebM');

    await page.getByRole('switch', { name: '仅音频' }).click();
    expect(await format.textContent()).toContain('原格式');
    expect(await quality.isDisabled()).toBe(true);
    await format.click();
    expect(await page.getByRole('option').allTextContents()).toEqual(['原格式', 'MP3', 'M4A', 'AAC', 'Opus', 'Vorbis', 'WAV', 'FLAC']);
    await page.getByRole('option', { name: 'FLAC' }).click();
    await shotVariants(page, 'download-audio-only');

    await page.getByRole('switch', { name: '仅音频' }).click();
    expect(await format.textContent()).toContain('原格式');
    expect(await quality.textContent()).toContain('720p');
    await startButton(page).click();
    await page.getByTestId('task').waitFor();
    expect((await callsOf(fake, 'start_download'))[0]!.args.options).toEqual({
      is_audio_only: false,
      quality: '720',
      output_path: '/home/user/Downloads',
      output_format: 'original',
    });
    await context.close();
  });

  it('keeps the list after a failed start and starts every selected entry again', async () => {
    const entries = playlist(3).entries.map((entry, i) => (i === 2 ? { ...entry, url: null } : entry));
    const { page, context, fake } = await open({
      fetch_metadata: { ok: { id: 'PL', title: '三个', entries } },
      start_download: [{ ok: 'job-1' }, { error: 'Failed to start' }, { ok: 'job-2' }, { ok: 'job-3' }, { ok: 'job-4' }],
    });
    await analyse(page, 'https://www.youtube.com/playlist?list=PL');
    await startButton(page).click();
    await startError(page).waitFor();
    expect((await startError(page).textContent())!.trim()).toBe('下载启动失败：Failed to start');
    expect(await page.getByTestId('task').count()).toBe(1);
    await shotVariants(page, 'download-start-failed');

    await startButton(page).click();
    await page.getByTestId('metadata-card').waitFor({ state: 'detached' });
    const urls = (await callsOf(fake, 'start_download')).map((call) => call.args.url);
    expect(urls).toEqual([
      'https://www.youtube.com/watch?v=vid1',
      'https://www.youtube.com/watch?v=vid2',
      'https://www.youtube.com/watch?v=vid1',
      'https://www.youtube.com/watch?v=vid2',
      'https://www.youtube.com/watch?v=vid3',
    ]);
    const sentEntry = (await callsOf(fake, 'start_download'))[0]!.args.metadata;
    expect(sentEntry).toMatchObject({ id: 'vid1', selected: true });
    // Newest first.
    expect(await page.locator('[data-testid=task] span[data-tip]').allTextContents()).toEqual(['视频 3', '视频 2', '视频 1', '视频 1']);
    expect(await startError(page).count()).toBe(0);
    await context.close();
  });
});

describe('tasks', () => {
  it('colours finished and failed rows, shows the percentage and format, and clears ended rows', async () => {
    const { page, context, fake } = await open({
      fetch_metadata: [{ ok: playlist(3) }, { ok: video(9, { title: '同一片段' }) }],
      start_download: [{ ok: 'job-1' }, { ok: 'job-2' }, { ok: 'job-3' }, { ok: 'job-4' }],
    });
    await analyse(page, 'https://www.youtube.com/playlist?list=PL1');
    await page.getByTestId('format').getByRole('combobox').click();
    await page.getByRole('option', { name: 'MP4' }).click();
    await startButton(page).click();
    await page.getByTestId('task').nth(2).waitFor();
    await analyse(page, 'https://a.example/watch?v=9');
    await page.getByRole('switch', { name: '仅音频' }).click();
    await startButton(page).click();
    await page.getByTestId('task').nth(3).waitFor();
    await fake.emitMany('download-progress', [
      { id: 'job-1', progress: 100, speed: '-', status: 'finished' },
      { id: 'job-2', progress: 0, speed: '-', status: 'error' },
      { id: 'job-3', progress: 42.5, speed: null, status: 'downloading' },
    ]);
    const rows = () =>
      page.getByTestId('task').evaluateAll((els) =>
        els.map((el) => {
          const bar = el.querySelector<HTMLElement>('[data-testid=task-bar]')!;
          const text = el.querySelector<HTMLElement>('[data-testid=task-text]')!;
          const track = bar.parentElement!.getBoundingClientRect().width;
          return {
            text: text.textContent!.trim(),
            format: el.querySelector('[data-testid=task-format]')!.textContent!.trim(),
            textColour: getComputedStyle(text).color,
            bar: getComputedStyle(bar).backgroundColor,
            width: Math.round((bar.getBoundingClientRect().width / track) * 1000) / 10,
          };
        }),
      );
    const grey = 'rgb(107, 114, 128)';
    await expect.poll(rows).toEqual([
      { text: '等待中…', format: '音频 · 原格式', textColour: grey, bar: 'rgb(37, 99, 235)', width: 0 },
      { text: '42.5 %', format: 'MP4', textColour: 'rgb(75, 85, 99)', bar: 'rgb(37, 99, 235)', width: 42.5 },
      // A failed job reports no progress; its whole bar turns red.
      { text: '失败', format: 'MP4', textColour: 'rgb(220, 38, 38)', bar: 'rgb(239, 68, 68)', width: 100 },
      { text: '已完成', format: 'MP4', textColour: 'rgb(21, 128, 61)', bar: 'rgb(34, 197, 94)', width: 100 },
    ]);
    await shotVariants(page, 'download-tasks');

    await page.getByRole('button', { name: '清除已完成' }).click();
    expect(await page.locator('[data-testid=task] span[data-tip]').allTextContents()).toEqual(['同一片段', '视频 3']);
    expect(await page.getByRole('button', { name: '清除已完成' }).count()).toBe(0);
    await context.close();
  });
});

describe('download control', () => {
  const interrupted = {
    id: 'old-1',
    url: 'https://www.youtube.com/watch?v=old',
    options: { is_audio_only: false, quality: 'best', output_path: '/v', output_format: 'mp4' },
    metadata: { id: 'old', title: '上次未完成', thumbnail: '', duration: null, uploader: null, url: null },
    state: 'interrupted',
    progress: 45.3,
  };

  async function startFive(page: Page) {
    await analyse(page, 'https://www.youtube.com/playlist?list=PL1');
    await startButton(page).click();
    await page.getByTestId('task').nth(5).waitFor();
  }

  const rowOf = (page: Page, title: string) => page.getByTestId('task').filter({ hasText: title });

  it('shows each state of a row with its figures and its buttons', async () => {
    const { page, context, fake } = await open({
      list_jobs: { ok: [interrupted] },
      fetch_metadata: { ok: playlist(5) },
      start_download: [1, 2, 3, 4, 5].map((n) => ({ ok: `job-${n}` })),
    });
    await startFive(page);
    await fake.emitMany('download-progress', [
      { id: 'job-1', progress: 45.3, speed: '2.99MiB/s', status: 'downloading', eta_seconds: 2, downloaded_bytes: 4750049, total_bytes: 10485760 },
      { id: 'job-2', progress: 20, speed: null, status: 'retrying' },
      { id: 'job-3', progress: 0, speed: '-', status: 'queued' },
      { id: 'job-4', progress: 60, speed: '-', status: 'paused' },
      { id: 'job-5', progress: 0, speed: '-', status: 'cancelled' },
    ]);
    await page.waitForTimeout(400);
    const rows = await page.getByTestId('task').evaluateAll((els) =>
      els.map((el) => ({
        title: el.querySelector('span[data-tip]')!.textContent!.trim(),
        text: el.querySelector('[data-testid=task-text]')!.textContent!.trim(),
        buttons: [...el.querySelectorAll('button')].map((b) => b.getAttribute('data-tip')),
      })),
    );
    expect(rows).toEqual([
      { title: '视频 5', text: '已取消', buttons: [] },
      { title: '视频 4', text: '已暂停', buttons: ['继续', '停止'] },
      { title: '视频 3', text: '排队中', buttons: ['暂停', '停止'] },
      { title: '视频 2', text: '重试中…', buttons: ['暂停', '停止'] },
      { title: '视频 1', text: '45.3 % · 2.99 MiB/s · 剩余 00:02', buttons: ['暂停', '停止'] },
      { title: '上次未完成', text: '已中断 · 45.3 %', buttons: ['继续', '移除'] },
    ]);
    // Targets a pointer hits without aiming.
    const sizes = await page.locator('[data-testid=task] button').evaluateAll((els) =>
      els.map((el) => [el.getBoundingClientRect().width, el.getBoundingClientRect().height]),
    );
    for (const [width, height] of sizes) expect(Math.min(width!, height!)).toBeGreaterThanOrEqual(32);
    await shotVariants(page, 'download-control-rows');
    await context.close();
  });

  it('sends each button to the backend and shows a refusal on its row', async () => {
    const { page, context, fake } = await open({
      list_jobs: { ok: [interrupted] },
      fetch_metadata: { ok: video(1) },
      start_download: { ok: 'job-1' },
      pause_download: { ok: null },
      resume_download: { ok: null },
      cancel_download: { error: '找不到该下载任务，它可能已经结束' },
      remove_job: { ok: null },
    });
    await analyse(page, 'https://a.example/watch?v=1');
    await startButton(page).click();
    await page.getByTestId('task').nth(1).waitFor();
    await fake.emit('download-progress', { id: 'job-1', progress: 10, speed: '1.00MiB/s', status: 'downloading' });
    const row = rowOf(page, '视频 1');
    await row.getByRole('button', { name: '暂停 视频 1' }).click();
    await expect.poll(async () => (await callsOf(fake, 'pause_download')).map((c) => c.args)).toEqual([{ id: 'job-1' }]);
    await fake.emit('download-progress', { id: 'job-1', progress: 10, speed: '-', status: 'paused' });
    await row.getByRole('button', { name: '继续 视频 1' }).click();
    await expect.poll(async () => (await callsOf(fake, 'resume_download')).map((c) => c.args)).toEqual([{ id: 'job-1' }]);
    await row.getByRole('button', { name: '停止 视频 1' }).click();
    await expect.poll(() => row.getByTestId('task-notice').textContent()).toContain('找不到该下载任务，它可能已经结束');
    await rowOf(page, '上次未完成').getByRole('button', { name: '移除 上次未完成' }).click();
    await expect.poll(() => page.getByTestId('task').count()).toBe(1);
    expect((await callsOf(fake, 'remove_job')).map((c) => c.args)).toEqual([{ id: 'old-1' }]);
    await context.close();
  });
});

describe('task heading', () => {
  it('says "进行中的任务" only while a row runs or waits, and the list stays put when "清除已完成" comes', async () => {
    const { page, context, fake } = await open({
      fetch_metadata: { ok: playlist(2) },
      start_download: [{ ok: 'job-1' }, { ok: 'job-2' }],
    });
    await analyse(page, 'https://www.youtube.com/playlist?list=PL1');
    await startButton(page).click();
    await page.getByTestId('task').nth(1).waitFor();
    const heading = page.getByRole('heading', { name: '进行中的任务' });
    const listTop = async () => (await page.getByTestId('task-list').boundingBox())!.y;
    expect(await heading.isVisible()).toBe(true);
    const before = await listTop();

    await fake.emit('download-progress', { id: 'job-1', progress: 100, speed: '-', status: 'finished' });
    await page.getByTestId('clear-ended').waitFor();
    expect(await heading.isVisible()).toBe(true);
    expect(await listTop()).toBe(before);

    await fake.emit('download-progress', { id: 'job-2', progress: 30, speed: '-', status: 'paused' });
    await expect.poll(() => heading.count()).toBe(0);
    expect(await listTop()).toBe(before);
    expect(await page.getByTestId('clear-ended').isVisible()).toBe(true);
    await context.close();
  });
});

describe('a failed task', () => {
  it('says why in one line, starts again with 重试 and goes with 移除', async () => {
    const detail = 'unable to write data: [Errno 28] No space left on device';
    const { page, context, fake } = await open({
      fetch_metadata: { ok: video(1) },
      start_download: [{ ok: 'job-1' }, { ok: 'job-2' }],
    });
    await analyse(page, 'https://a.example/watch?v=1');
    await startButton(page).click();
    await page.getByTestId('task').waitFor();
    await fake.emit('download-progress', { id: 'job-1', progress: 0, speed: '-', status: 'error', error: `下载失败：${detail}`, code: 'ytdlp.disk_full', params: {}, detail });
    const reason = page.getByTestId('task-reason');
    await expect.poll(() => reason.textContent()).toContain('磁盘空间不足：请清理磁盘或换一个下载文件夹');
    expect(await reason.getAttribute('data-tip')).toBe(detail);
    // One line however narrow the row.
    const box = await reason.evaluate((el) => ({ lines: Math.round(el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight)) }));
    expect(box.lines).toBe(1);
    await shotVariants(page, 'download-task-failed');

    await page.getByRole('button', { name: '重试 视频 1' }).click();
    await expect.poll(async () => (await callsOf(fake, 'start_download')).length).toBe(2);
    const [first, again] = await callsOf(fake, 'start_download');
    expect(again!.args).toEqual(first!.args);
    await expect.poll(() => page.getByTestId('task').getAttribute('data-state')).toBe('pending');
    expect(await reason.count()).toBe(0);

    await fake.emit('download-progress', { id: 'job-2', progress: 0, speed: '-', status: 'error', error: '下载失败：', code: 'ytdlp.unknown', params: {}, detail: '' });
    await page.getByRole('button', { name: '移除 视频 1' }).click();
    await expect.poll(() => page.getByTestId('task').count()).toBe(0);
    expect(await callsOf(fake, 'remove_job')).toEqual([]);
    await context.close();
  });

  it('offers the update of yt-dlp beside the reason of a changed site', async () => {
    const { page, context, fake } = await open({
      fetch_metadata: { ok: video(1) },
      start_download: { ok: 'job-1' },
      update_ytdlp: { ok: 'yt-dlp 已是最新版本' },
    });
    await analyse(page, 'https://a.example/watch?v=1');
    await startButton(page).click();
    await page.getByTestId('task').waitFor();
    const detail = '[generic] a: Unable to extract video url';
    await fake.emit('download-progress', { id: 'job-1', progress: 0, speed: '-', status: 'error', error: `下载失败：${detail}`, code: 'ytdlp.site_changed', params: {}, detail });
    const row = page.getByTestId('task');
    await row.getByRole('button', { name: '更新 yt-dlp' }).click();
    await expect.poll(() => row.getByTestId('error-outcome').textContent()).toBe('yt-dlp 已是最新版本');
    expect(await callsOf(fake, 'update_ytdlp')).toHaveLength(1);
    await shotVariants(page, 'download-task-site-changed');
    await context.close();
  });
});

describe('many tasks', () => {
  it('draws only the rows near the view and reaches the first started at the bottom', async () => {
    const count = 300;
    const { page, context, fake } = await open({
      fetch_metadata: { ok: playlist(count) },
      start_download: Array.from({ length: count }, (_, n) => ({ ok: `job-${n + 1}` })),
    });
    await analyse(page, 'https://www.youtube.com/playlist?list=PL1');
    await startButton(page).click();
    await expect.poll(async () => (await callsOf(fake, 'start_download')).length, { timeout: 60000 }).toBe(count);
    const drawn = await page.getByTestId('task').count();
    expect(drawn).toBeGreaterThan(0);
    expect(drawn).toBeLessThan(40);
    await fake.emit('download-progress', { id: 'job-1', progress: 100, speed: '-', status: 'finished' });
    await page.getByTestId('content').evaluate((area) => {
      area.scrollTop = area.scrollHeight;
    });
    const oldest = page.getByTestId('task').filter({ hasText: '视频 1' }).filter({ hasText: '已完成' });
    await oldest.waitFor();
    expect(await page.getByTestId('task').count()).toBeLessThan(40);
    await context.close();
  });
});

describe('clipboard', () => {
  const copied = 'https://www.youtube.com/watch?v=clip1';

  it('offers a copied address once the field is empty, and analyses it with one click', async () => {
    const { page, context, fake } = await open({ 'shell:read_clipboard': { ok: copied }, fetch_metadata: { ok: video(7) } });
    const offer = page.getByTestId('clipboard-offer');
    await offer.waitFor();
    expect((await offer.textContent())!.trim()).toBe('粘贴剪贴板中的链接');
    await shotVariants(page, 'download-clipboard-offer');
    await field(page).fill('x');
    expect(await offer.count()).toBe(0);
    await field(page).fill('');
    await offer.click();
    await page.getByTestId('metadata-card').waitFor();
    expect(await field(page).inputValue()).toBe(copied);
    expect((await callsOf(fake, 'fetch_metadata')).map((c) => c.args.url)).toEqual([copied]);
    // Analysed once, it is not offered again.
    await field(page).fill('');
    await expect.poll(async () => (await callsOf(fake, 'shell:read_clipboard')).length).toBeGreaterThan(1);
    expect(await offer.count()).toBe(0);
    await context.close();
  });

  it('offers nothing but an http(s) address, and reads only while the page is shown', async () => {
    const { page, context, fake } = await open({ 'shell:read_clipboard': { ok: 'file:///etc/passwd' } });
    await expect.poll(async () => (await callsOf(fake, 'shell:read_clipboard')).length).toBe(1);
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await expect.poll(async () => (await callsOf(fake, 'shell:read_clipboard')).length).toBe(2);
    expect(await page.getByTestId('clipboard-offer').count()).toBe(0);
    await page.getByRole('link', { name: '历史' }).click();
    await page.getByRole('heading', { name: '下载历史' }).waitFor();
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await page.waitForTimeout(200);
    expect((await callsOf(fake, 'shell:read_clipboard')).length).toBe(2);
    await context.close();
  });
});

describe('download folder', () => {
  it('follows the folder chosen in the settings after the field was filled', async () => {
    const { page, context, fake } = await open({
      fetch_metadata: { ok: video(1) },
      start_download: { ok: 'job-1' },
      'shell:pick_folder': { ok: '/media/videos' },
    });
    await analyse(page, 'https://a.example/watch?v=1');
    await startButton(page).click();
    await page.getByTestId('task').waitFor();
    await page.getByRole('link', { name: '设置' }).click();
    await page.getByRole('button', { name: '浏览', exact: true }).click();
    await page.getByText('/media/videos').waitFor();
    await page.getByRole('link', { name: '下载' }).click();
    await analyse(page, 'https://a.example/watch?v=2');
    await startButton(page).click();
    await page.getByTestId('task').nth(1).waitFor();
    const folders = (await callsOf(fake, 'start_download')).map((call) => (call.args.options as { output_path: string }).output_path);
    expect(folders).toEqual(['/home/user/Downloads', '/media/videos']);
    await context.close();
  });
});

describe('long playlist', () => {
  // The last entry's whole row is in the window and above the start bar.
  async function lastRowInView(page: Page) {
    const last = page.locator('[data-entry="9999"]');
    await last.waitFor();
    const [row, bar] = [(await last.boundingBox())!, (await page.getByTestId('start-bar').boundingBox())!];
    expect(row.y).toBeGreaterThanOrEqual(0);
    expect(row.y + row.height).toBeLessThanOrEqual(Math.min(bar.y, page.viewportSize()!.height) + 0.5);
    return last;
  }

  it('opens 10,000 entries, scrolls to the end and selects the last one', async () => {
    const { page, context } = await open({ fetch_metadata: { ok: playlist(10_000) } });
    await analyse(page, 'https://www.youtube.com/playlist?list=PL1');
    await page.getByTestId('entry').first().waitFor();
    expect(await page.getByTestId('entry').count()).toBeLessThan(60);
    expect(await startButton(page).textContent()).toContain('立即下载 (10000)');
    await page.getByRole('button', { name: '取消全选' }).click();

    await page.getByTestId('content').evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
    const last = await lastRowInView(page);
    expect(await page.getByTestId('entry').count()).toBeLessThan(60);
    await last.getByRole('checkbox').click();
    expect(await last.getByRole('checkbox').getAttribute('aria-checked')).toBe('true');
    expect(await startButton(page).textContent()).toContain('立即下载 (1)');
    expect(await last.locator('[data-tip]').textContent()).toBe('视频 10000');
    expect(await last.locator('img').first().getAttribute('loading')).toBe('lazy');
    await shotVariants(page, 'download-long-list-end');
    await context.close();
  });

  it.each([
    { size: 'usual', width: 1300, height: 900 },
    { size: 'smallest', width: 720, height: 560 },
  ])('reaches the last of 10,000 entries in one scroll moved one step a frame, in the $size window', async ({ width, height }) => {
    const { page, context } = await open({ fetch_metadata: { ok: playlist(10_000) } }, { width, height });
    await analyse(page, 'https://www.youtube.com/playlist?list=PL1');
    await page.getByTestId('entry').first().waitFor();
    const reached = await page.getByTestId('content').evaluate(async (el) => {
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      const steps = 120;
      for (let step = 1; step <= steps; step++) {
        // Aims at the end as it stands now, as a scroll bar's thumb at the bottom does.
        el.scrollTop = ((el.scrollHeight - el.clientHeight) * step) / steps;
        await frame();
      }
      await frame();
      return { top: el.scrollTop, end: el.scrollHeight - el.clientHeight };
    });
    expect(reached.top).toBeGreaterThanOrEqual(reached.end - 1);
    await lastRowInView(page);
    await context.close();
  });

  it('keeps an entry brought into view by the keyboard clear of the start bar', async () => {
    const { page, context } = await open({ fetch_metadata: { ok: playlist(200) } }, { width: 720, height: 560 });
    await analyse(page, 'https://www.youtube.com/playlist?list=PL1');
    const box = page.locator('[data-entry="7"]').getByRole('checkbox');
    await box.focus();
    const [row, bar] = [(await page.locator('[data-entry="7"]').boundingBox())!, (await page.getByTestId('start-bar').boundingBox())!];
    expect(row.y + row.height).toBeLessThanOrEqual(bar.y + 0.5);
    await context.close();
  });
});

describe('dropdown', () => {
  it('opens over the list near the bottom edge, follows a scroll and closes on an outside click', async () => {
    const { page, context } = await open({ fetch_metadata: { ok: playlist(20) } }, { width: 1300, height: 560 });
    await analyse(page, 'https://www.youtube.com/playlist?list=PL1');
    // While the list is open the rest of the page is hidden from assistive technology, so the
    // control is found by its attribute.
    const control = page.getByTestId('format').locator('[role=combobox]');
    // Bring the control near the window's bottom edge.
    await page.getByTestId('content').evaluate((el) => (el.scrollTop = 0));
    await control.evaluate((el) => {
      const main = document.querySelector<HTMLElement>('[data-testid=content]')!;
      main.scrollTop += el.getBoundingClientRect().bottom - (window.innerHeight - 40);
    });
    await control.click();
    const list = page.getByRole('listbox');
    await list.waitFor();

    const placed = async () => {
      const [c, l] = [await control.boundingBox(), await list.boundingBox()];
      return { left: l!.x - c!.x, gap: Math.round(l!.y - (c!.y + c!.height)), width: l!.width - c!.width };
    };
    await expect.poll(placed).toEqual({ left: 0, gap: 8, width: 0 });
    // Drawn at document level, outside the page's tree, above the list whose rows lie under it.
    expect(await list.evaluate((el) => !document.getElementById('app')!.contains(el) && getComputedStyle(el).zIndex)).toBe('100');
    const box = (await list.boundingBox())!;
    const top = await page.evaluate(([x, y]) => document.elementFromPoint(x!, y!)?.closest('[role=listbox]') !== null, [
      box.x + 20,
      box.y + box.height / 2,
    ]);
    expect(top).toBe(true);
    await shotVariants(page, 'dropdown-open');

    // The pictures resized the window: the list is placed again before it is measured.
    await expect.poll(placed).toEqual({ left: 0, gap: 8, width: 0 });
    const before = (await list.boundingBox())!.y;
    const scrolled = await page.getByTestId('content').evaluate((el) => {
      const top = el.scrollTop;
      el.scrollTop += 120;
      return el.scrollTop - top;
    });
    expect(scrolled).toBe(120);
    // It has followed once it moved; then it must sit where it sat against the control.
    await expect.poll(async () => (await list.boundingBox())!.y).toBe(before - 120);
    expect(await placed()).toEqual({ left: 0, gap: 8, width: 0 });

    await page.getByRole('heading', { name: '新建下载' }).click({ force: true }).catch(() => undefined);
    await page.mouse.click(5, 5);
    await list.waitFor({ state: 'detached' });
    await context.close();
  });

  it('works from the keyboard', async () => {
    const { page, context } = await open({ fetch_metadata: { ok: video(1) } });
    await analyse(page, 'https://a.example/watch?v=1');
    const quality = page.getByTestId('quality').getByRole('combobox');
    await quality.focus();
    await page.keyboard.press('Enter');
    await page.getByRole('listbox').waitFor();
    // The focus goes to the chosen row, then follows the arrows.
    const focused = () => page.evaluate(() => document.activeElement?.closest('[role=option]')?.textContent ?? null);
    await expect.poll(focused).toBe('最佳画质');
    await page.keyboard.press('ArrowDown');
    await expect.poll(focused).toContain('1080p');
    await page.keyboard.press('ArrowDown');
    await expect.poll(focused).toContain('720p');
    await page.keyboard.press('Enter');
    await page.getByRole('listbox').waitFor({ state: 'detached' });
    expect(await quality.textContent()).toContain('720p');
    await page.keyboard.press(' ');
    await page.getByRole('listbox').waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('listbox').waitFor({ state: 'detached' });
    expect(await quality.textContent()).toContain('720p');
    await context.close();
  });
});

describe('what yt-dlp can do for one download', () => {
  const MIB = 1024 * 1024;
  const offering = video(1, {
    duration: 180,
    subtitles: ['en', 'ja'],
    formats: {
      video: [
        { height: 1080, size: 245 * MIB, codec: 'vp9' },
        { height: 720, size: 120 * MIB, codec: 'avc1' },
        { height: 360, size: null, codec: 'avc1' },
      ],
      audio: { size: 3 * MIB, codec: 'opus' },
    },
  });

  it("offers only the video's heights with their sizes, and falls back to the best for one it lacks", async () => {
    const lacking = video(2, { formats: { video: [{ height: 480, size: null, codec: 'avc1' }], audio: null } });
    const { page, context, fake } = await open({
      fetch_metadata: [{ ok: offering }, { ok: lacking }],
      start_download: { ok: 'j' },
    });
    await analyse(page, 'https://a.example/watch?v=1');
    const quality = page.getByTestId('quality').getByRole('combobox');
    await quality.click();
    expect(await page.getByRole('option').allTextContents()).toEqual([
      '最佳画质',
      '1080p · 约 245 MiB',
      '720p · 约 120 MiB',
      '360p',
    ]);
    await shotVariants(page, 'download-format-sizes');
    await page.getByRole('option', { name: '720p · 约 120 MiB' }).click();
    await startButton(page).click();
    await page.getByTestId('task').waitFor();
    expect((await callsOf(fake, 'start_download'))[0]!.args.options).toMatchObject({ quality: '720' });

    // The next video has no 720p: its choice is the best.
    await analyse(page, 'https://a.example/watch?v=2');
    expect(await quality.textContent()).toContain('最佳画质');
    await context.close();
  });

  it('lists the subtitles a video has and sends the chosen languages, embedding and captions', async () => {
    const { page, context, fake } = await open({ fetch_metadata: { ok: offering }, start_download: { ok: 'j' } });
    await analyse(page, 'https://a.example/watch?v=1');
    expect(await page.getByTestId('offered-subtitles').textContent()).toContain('字幕：英语、日语');
    const languages = page.getByTestId('subtitle-languages').getByRole('combobox');
    expect(await languages.isDisabled()).toBe(true);

    await page.getByTestId('subtitle-mode').getByRole('combobox').click();
    expect(await page.getByRole('option').allTextContents()).toEqual(['不要字幕', '字幕文件 (.srt)', '嵌入视频']);
    await page.getByRole('option', { name: '嵌入视频' }).click();
    await languages.click();
    const list = page.getByRole('listbox', { name: '字幕语言' });
    expect(await list.getByRole('option').allTextContents()).toEqual([
      '简体中文 (zh-Hans)',
      '繁体中文 (zh-Hant)',
      '英语 (en)',
      '日语 (ja)',
    ]);
    await list.getByRole('option', { name: '繁体中文 (zh-Hant)' }).click();
    await list.getByRole('option', { name: '日语 (ja)' }).click();
    // The list stays open while languages are picked.
    expect(await list.getByRole('option', { selected: true }).allTextContents()).toEqual([
      '简体中文 (zh-Hans)',
      '英语 (en)',
      '日语 (ja)',
    ]);
    await shotVariants(page, 'download-subtitle-languages');
    await page.keyboard.press('Escape');
    expect(await languages.textContent()).toContain('简体中文、英语、日语');
    await page.getByRole('switch', { name: '自动生成的字幕' }).click();
    await shotVariants(page, 'download-subtitles');

    await startButton(page).click();
    await page.getByTestId('task').waitFor();
    expect((await callsOf(fake, 'start_download'))[0]!.args.options).toMatchObject({
      subtitles: { languages: ['zh-Hans', 'en', 'ja'], embed: true, auto: true },
    });
    await context.close();
  });

  it('checks the clip times before anything starts and sends a good clip as the section', async () => {
    const { page, context, fake } = await open({ fetch_metadata: { ok: offering }, start_download: { ok: 'j' } });
    await analyse(page, 'https://a.example/watch?v=1');
    const start = page.getByLabel('片段开始');
    const end = page.getByLabel('片段结束');
    await start.fill('2:00');
    await end.fill('1:30');
    expect(await page.getByTestId('clip-problem').textContent()).toBe('片段的开始时间应早于结束时间');
    await shotVariants(page, 'download-clip-problem');
    await startButton(page).click();
    expect(await startError(page).textContent()).toBe('片段的开始时间应早于结束时间');
    await end.fill('soon');
    expect(await page.getByTestId('clip-problem').textContent()).toContain('片段时间 “soon” 无效');
    expect(await callsOf(fake, 'start_download')).toEqual([]);

    await end.fill('2:30');
    expect(await page.getByTestId('clip-problem').count()).toBe(0);
    await startButton(page).click();
    await page.getByTestId('task').waitFor();
    const [download] = await callsOf(fake, 'start_download');
    expect(download!.args.options).toMatchObject({ section: { start: '2:00', end: '2:30' } });
    expect(download!.args.options).not.toHaveProperty('subtitles');
    // The clip went with its video; the next card starts without one.
    await analyse(page, 'https://a.example/watch?v=1');
    expect(await start.inputValue()).toBe('');
    await context.close();
  });
});
