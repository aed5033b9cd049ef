import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, startSession, startupAnswers, type Session } from './harness';
import { shotVariants } from './variants';
import type { FakeAnswer } from '../src/testing/fakeBridge';

let session: Session;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

async function open(answers: Record<string, FakeAnswer | FakeAnswer[]>) {
  const opened = await openPage(session, { path: '/settings', script: startupAnswers(answers) });
  await opened.page.getByRole('heading', { name: '设置' }).waitFor();
  return opened;
}

const settingsWith = (extra: object) => ({
  ok: { download_path: '', theme: 'light', last_updated: null, ...extra },
});
const isDark = (page: Page) => page.evaluate(() => document.documentElement.classList.contains('dark'));
const message = (page: Page) => page.getByTestId('update-message');
const updateButton = (page: Page, tool: string) => page.getByTestId(`tool-${tool}`).getByRole('button', { name: '更新' });

describe('settings', () => {
  it('says the defaults are used and where the unreadable settings went', async () => {
    const movedTo = 'C:\\Users\\用户\\AppData\\Roaming\\app.vidlark.desktop\\settings.json.corrupt-20260101T080000Z';
    const { page, context } = await open({
      get_settings: settingsWith({ download_path: 'C:\\Users\\用户\\Downloads', theme: 'system' }),
      get_set_aside_files: {
        ok: [{ file: 'settings.json', moved_to: movedTo, reason: 'missing field `theme` at line 3 column 1', message: `设置文件无法读取，已改用默认设置，原文件已另存为 ${movedTo}` }],
      },
    });
    const notice = page.getByTestId('page-notice');
    await notice.waitFor();
    expect(await notice.textContent()).toContain(`设置文件无法读取，已改用默认设置，原文件已另存为 ${movedTo}`);
    await shotVariants(page, 'settings-set-aside');
    await notice.getByRole('button', { name: '知道了' }).click();
    await expect.poll(() => notice.count()).toBe(0);
    await context.close();
  });

  it('shows an unset folder, the tool versions, and 从未', async () => {
    const { page, context } = await open({
      get_settings: settingsWith({}),
      get_ffmpeg_version: { ok: 'ffmpeg version 7.1 Copyright (c) 2000-2024 the FFmpeg developers' },
    });
    await expect.poll(() => page.getByTestId('tool-ytdlp').getByTestId('version').textContent()).toBe('v2025.11.12');
    expect(await page.getByTestId('download-path').textContent()).toContain('未设置 (使用默认)');
    expect(await page.getByTestId('tool-quickjs').getByTestId('version').textContent()).toContain('已安装');
    const ffmpeg = page.getByTestId('tool-ffmpeg').getByTestId('version');
    expect((await ffmpeg.textContent())!.trim()).toBe('已安装');
    expect(await ffmpeg.getAttribute('title')).toBe('ffmpeg version 7.1 Copyright (c) 2000-2024 the FFmpeg developers');
    expect(await page.getByTestId('last-check').textContent()).toBe('上次检查： 从未');
    await shotVariants(page, 'settings');
    await context.close();
  });

  it.each([
    { name: 'while checking', answer: { hold: true } as FakeAnswer, ytdlp: '检查中…', other: '检查中…' },
    { name: 'after a failed check', answer: { error: 'no tools' } as FakeAnswer, ytdlp: '错误', other: '错误' },
  ])('version lines $name', async ({ name, answer, ytdlp, other }) => {
    const { page, context } = await open({ init_ytdlp: answer });
    // No "v" before a word that is no version number.
    await expect.poll(async () => (await page.getByTestId('tool-ytdlp').getByTestId('version').textContent())!.trim()).toBe(ytdlp);
    for (const tool of ['quickjs', 'ffmpeg']) {
      expect((await page.getByTestId(`tool-${tool}`).getByTestId('version').textContent())!.trim()).toBe(other);
    }
    if (name === 'while checking') await shotVariants(page, 'settings-checking');
    await context.close();
  });

  it('turns dark only once the save has answered', async () => {
    const { page, context, fake } = await open({ get_settings: settingsWith({}), save_settings: { hold: true } });
    await expect.poll(() => fake.commands()).toContain('get_settings');
    await page.getByRole('button', { name: '深色' }).click();
    expect(await page.getByRole('button', { name: '深色' }).getAttribute('aria-pressed')).toBe('true');
    expect(await isDark(page)).toBe(false);
    await fake.release('save_settings', { ok: null });
    await expect.poll(() => isDark(page)).toBe(true);
    await shotVariants(page, 'settings-dark-chosen');
    const saved = (await fake.calls()).find((c) => c.command === 'save_settings')!.args;
    expect(saved).toEqual({ settings: { download_path: '', theme: 'dark', last_updated: null } });
    await context.close();
  });

  it('picks a folder from no starting folder, and a cancelled picker changes nothing', async () => {
    const { page, context, fake } = await open({
      get_settings: settingsWith({}),
      'shell:pick_folder': [{ ok: null }, { ok: '/home/user/Videos' }],
    });
    await expect.poll(() => fake.commands()).toContain('get_settings');
    const browse = page.getByRole('button', { name: '浏览' });
    await browse.click();
    await fake.answered('shell:pick_folder');
    expect(await page.getByTestId('download-path').textContent()).toContain('未设置 (使用默认)');
    expect(await fake.commands()).not.toContain('save_settings');
    await browse.click();
    await expect.poll(() => page.getByTestId('download-path').textContent()).toContain('/home/user/Videos');
    const calls = await fake.calls();
    expect(calls.filter((c) => c.command === 'shell:pick_folder').map((c) => c.args)).toEqual([
      { defaultPath: '' },
      { defaultPath: '' },
    ]);
    expect(calls.find((c) => c.command === 'save_settings')!.args.settings).toMatchObject({
      download_path: '/home/user/Videos',
    });
    await context.close();
  });

  it('runs two updates at once: the last writer wins the message, each button comes back on its own', async () => {
    const { page, context, fake } = await open({
      get_settings: [settingsWith({}), settingsWith({ last_updated: '2025-03-07T14:05:09Z' })],
      update_ytdlp: { hold: true },
      update_ffmpeg: { hold: true },
    });
    await expect.poll(() => page.getByTestId('tool-ytdlp').getByTestId('version').textContent()).toBe('v2025.11.12');
    await updateButton(page, 'ytdlp').click();
    expect(await message(page).textContent()).toBe('正在更新 yt-dlp…');
    await updateButton(page, 'ffmpeg').click();
    expect(await message(page).textContent()).toBe('正在更新 FFmpeg…');
    expect(await updateButton(page, 'ytdlp').isDisabled()).toBe(true);
    expect(await updateButton(page, 'quickjs').isDisabled()).toBe(false);
    await shotVariants(page, 'settings-updating');

    await fake.release('update_ffmpeg', { error: 'Failed to download: HTTP 404' });
    await expect.poll(() => message(page).textContent()).toBe('FFmpeg 错误：Failed to download: HTTP 404');
    const box = page.getByTestId('update-box');
    // A failure reads as one: red, with a mark, not in the grey box of a report.
    expect(await box.evaluate((el) => [getComputedStyle(el).color, el.querySelectorAll('svg').length])).toEqual(['rgb(185, 28, 28)', 1]);
    expect(await updateButton(page, 'ffmpeg').isDisabled()).toBe(false);
    expect(await updateButton(page, 'ytdlp').isDisabled()).toBe(true);

    await fake.release('update_ytdlp', { ok: 'yt-dlp 已更新到 2025.12.01\n  来源：  release' });
    await expect.poll(() => updateButton(page, 'ytdlp').isDisabled()).toBe(false);
    expect(await message(page).textContent()).toBe('yt-dlp 已更新到 2025.12.01\n  来源：  release');
    expect(await box.evaluate((el) => [getComputedStyle(el).color, el.querySelectorAll('svg').length])).toEqual(['rgb(107, 114, 128)', 0]);
    expect(await message(page).evaluate((el) => getComputedStyle(el).whiteSpace)).toBe('pre-wrap');
    // The time written by the update is read back and shown.
    const local = await page.evaluate(() => {
      const d = new Date('2025-03-07T14:05:09Z');
      const p = (n: number) => String(n).padStart(2, '0');
      return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
    });
    await expect.poll(() => page.getByTestId('last-check').textContent()).toBe(`上次检查： ${local}`);
    await shotVariants(page, 'settings-updated');

    // A later save sends the time back instead of the value loaded at start.
    await page.getByRole('button', { name: '浅色' }).click();
    await expect.poll(async () => (await fake.calls()).filter((c) => c.command === 'save_settings').length).toBe(1);
    const saved = (await fake.calls()).find((c) => c.command === 'save_settings')!.args.settings;
    expect(saved).toMatchObject({ last_updated: '2025-03-07T14:05:09Z' });
    await context.close();
  });

  it('shows the error prefix when reading the versions after an update fails', async () => {
    const { page, context } = await open({
      update_quickjs: { ok: 'QuickJS 已更新' },
      get_ffmpeg_version: [{ ok: 'ffmpeg version 7.1' }, { error: 'spawn failed' }],
    });
    await expect.poll(() => page.getByTestId('tool-ffmpeg').getByTestId('version').textContent()).toContain('已安装');
    await updateButton(page, 'quickjs').click();
    await expect.poll(() => message(page).textContent()).toBe('QuickJS 错误：spawn failed');
    await shotVariants(page, 'settings-update-error');
    await context.close();
  });

  it('keeps the download limit in range, says why it refuses one, and switches notifications', async () => {
    const { page, context, fake } = await open({
      get_settings: settingsWith({ max_concurrent_downloads: 3, notifications: true }),
      save_settings: [{ ok: null }, { error: '同时下载数必须是 1 到 10 之间的整数' }, { ok: null }],
    });
    const limit = page.getByTestId('concurrent-downloads');
    const hint = page.getByTestId('concurrent-downloads-hint');
    const saves = async () => (await fake.calls()).filter((c) => c.command === 'save_settings').map((c) => c.args.settings);
    await expect.poll(() => limit.inputValue()).toBe('3');

    await limit.fill('11');
    await limit.blur();
    await expect.poll(() => hint.textContent()).toContain('同时下载数必须是 1 到 10 之间的整数');
    expect(await saves()).toEqual([]);
    await shotVariants(page, 'settings-download-limit-refused');

    await limit.fill('4');
    await limit.blur();
    await expect.poll(saves).toEqual([expect.objectContaining({ max_concurrent_downloads: 4, notifications: true })]);
    expect(await hint.textContent()).not.toContain('必须');

    // Refused by the backend: the text is shown and the record keeps the stored value.
    await limit.fill('5');
    await limit.blur();
    await expect.poll(() => hint.textContent()).toContain('同时下载数必须是 1 到 10 之间的整数');
    await page.getByRole('switch', { name: '下载结束时发送通知' }).click();
    await expect.poll(async () => (await saves()).length).toBe(3);
    expect((await saves())[2]).toMatchObject({ max_concurrent_downloads: 4, notifications: false });
    await context.close();
  });
});
