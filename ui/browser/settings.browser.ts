import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, startSession, startupAnswers, type FakeDriver, type Session } from './harness';
import type { Settings } from '../src/backend';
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
    expect(await ffmpeg.getAttribute('data-tip')).toBe('ffmpeg version 7.1 Copyright (c) 2000-2024 the FFmpeg developers');
    expect(await page.getByTestId('last-check').textContent()).toBe('上次检查：从未');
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
    const browse = page.getByRole('button', { name: '浏览', exact: true });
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
    await expect.poll(() => page.getByTestId('last-check').textContent()).toBe(`上次检查：${local}`);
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

  it('steps the download limit with its own buttons and the arrow keys, within 1 to 10', async () => {
    const { page, context, fake } = await open({
      get_settings: settingsWith({ max_concurrent_downloads: 9 }),
      save_settings: [{ ok: null }, { ok: null }],
    });
    const limit = page.getByTestId('concurrent-downloads');
    const more = page.getByRole('button', { name: '增加同时下载数' });
    const saved = async () =>
      (await fake.calls()).filter((c) => c.command === 'save_settings').map((c) => (c.args.settings as Settings).max_concurrent_downloads);
    await expect.poll(() => limit.inputValue()).toBe('9');
    await more.click();
    await expect.poll(saved).toEqual([10]);
    expect(await more.isDisabled()).toBe(true);
    await limit.press('ArrowDown');
    await expect.poll(saved).toEqual([10, 9]);
    expect(await limit.inputValue()).toBe('9');
    await context.close();
  });

  describe("yt-dlp's settings", () => {
    const saves = async (fake: FakeDriver) =>
      (await fake.calls()).filter((c) => c.command === 'save_settings').map((c) => c.args.settings as Settings);

    it('takes cookies from a browser and profile, or a file chosen in the picker', async () => {
      const { page, context, fake } = await open({
        get_settings: settingsWith({}),
        'shell:pick_file': [{ ok: null }, { ok: '/home/user/cookies.txt' }],
      });
      const section = page.getByTestId('cookies');
      await section.getByRole('button', { name: '不使用' }).waitFor();
      expect(await section.getByRole('button', { name: '不使用' }).getAttribute('aria-pressed')).toBe('true');

      // A file source needs a file: a cancelled picker leaves the source as it was.
      await section.getByRole('button', { name: 'Cookie 文件' }).click();
      await fake.answered('shell:pick_file');
      expect(await saves(fake)).toEqual([]);
      expect(await section.getByRole('button', { name: '不使用' }).getAttribute('aria-pressed')).toBe('true');
      await section.getByRole('button', { name: 'Cookie 文件' }).click();
      await expect.poll(() => section.getByTestId('cookie-file').textContent()).toContain('/home/user/cookies.txt');
      expect((await saves(fake)).at(-1)!.cookies).toEqual({ source: 'file', browser: 'firefox', profile: '', file: '/home/user/cookies.txt' });
      await shotVariants(page, 'settings-cookies-file');

      await section.getByRole('button', { name: '从浏览器读取' }).click();
      await section.getByTestId('cookie-browser').getByRole('combobox').click();
      await page.getByRole('option', { name: 'Chrome', exact: true }).click();
      const profile = section.getByLabel('浏览器配置文件');
      await profile.fill('  Profile 2 ');
      await profile.blur();
      await expect.poll(async () => (await saves(fake)).at(-1)!.cookies).toEqual({
        source: 'browser',
        browser: 'chrome',
        profile: 'Profile 2',
        file: '/home/user/cookies.txt',
      });
      await shotVariants(page, 'settings-cookies-browser');
      await context.close();
    });

    it('chooses the SponsorBlock mode and categories, and switches off embedded metadata', async () => {
      const { page, context, fake } = await open({ get_settings: settingsWith({}) });
      const section = page.getByTestId('sponsorblock');
      const category = (name: string) => section.getByRole('button', { name });
      await category('赞助广告').waitFor();
      // Off by default: the categories wait for a mode.
      expect(await category('赞助广告').isDisabled()).toBe(true);
      await section.getByRole('button', { name: '删除片段' }).click();
      expect(await category('赞助广告').isDisabled()).toBe(false);
      await category('片尾').click();
      await category('开场动画').click();
      await category('赞助广告').click();
      // In the list's order, whatever the order of the clicks.
      await expect.poll(async () => (await saves(fake)).at(-1)!.sponsorblock).toEqual({ mode: 'remove', categories: ['intro', 'outro'] });
      expect(await category('片尾').getAttribute('aria-pressed')).toBe('true');
      expect(await category('赞助广告').getAttribute('aria-pressed')).toBe('false');
      // A chosen category carries a mark, not only another border.
      const marked = await section.getByRole('group', { name: 'SponsorBlock 类别' }).getByRole('button').evaluateAll((els) =>
        els.filter((el) => el.querySelector('[data-testid=category-mark] svg')).map((el) => el.textContent!.trim()),
      );
      expect(marked).toEqual(['开场动画', '片尾']);

      const embed = section.getByRole('switch', { name: '嵌入元数据、封面与章节' });
      expect(await embed.getAttribute('aria-checked')).toBe('true');
      await embed.click();
      await expect.poll(async () => (await saves(fake)).at(-1)!.embed_metadata).toBe(false);
      await page.getByTestId('sponsorblock').evaluate((el) => el.scrollIntoView({ block: 'center' }));
      await shotVariants(page, 'settings-sponsorblock');
      await context.close();
    });

    it('says why a speed limit or proxy is refused and keeps the stored one for later saves', async () => {
      const { page, context, fake } = await open({
        get_settings: settingsWith({ rate_limit: '2M', proxy: '' }),
        save_settings: [
          { error: '限速无效：应为大于 0 的数字，可带单位 K、M 或 G，例如 500K 或 2M；留空表示不限速' },
          { error: '代理地址无效：应以 http://、https:// 或 socks5:// 开头并带有主机名，例如 http://127.0.0.1:7890' },
          { ok: null },
        ],
      });
      const rate = page.getByTestId('rate-limit');
      const proxy = page.getByTestId('proxy');
      await expect.poll(() => rate.inputValue()).toBe('2M');
      await rate.fill('fast');
      await rate.blur();
      await page.getByTestId('network').getByRole('alert').getByText('限速无效', { exact: false }).waitFor();
      expect(await rate.getAttribute('aria-invalid')).toBe('true');
      // The refused text stays in its field to be mended.
      expect(await rate.inputValue()).toBe('fast');
      await proxy.fill('127.0.0.1:7890');
      await proxy.blur();
      await page.getByTestId('network').getByText('代理地址无效', { exact: false }).waitFor();
      await page.getByTestId('network').evaluate((el) => el.scrollIntoView({ block: 'center' }));
      await shotVariants(page, 'settings-network-refused');

      await proxy.fill('socks5://127.0.0.1:1080');
      await proxy.blur();
      await expect.poll(async () => (await saves(fake)).length).toBe(3);
      const [refusedRate, refusedProxy, stored] = await saves(fake);
      expect(refusedRate).toMatchObject({ rate_limit: 'fast' });
      expect(refusedProxy).toMatchObject({ rate_limit: '2M', proxy: '127.0.0.1:7890' });
      expect(stored).toMatchObject({ rate_limit: '2M', proxy: 'socks5://127.0.0.1:1080' });
      expect(await page.getByTestId('network').getByText('代理地址无效', { exact: false }).count()).toBe(0);
      await context.close();
    });

    it('says beside the proxy when its password is kept for this run only', async () => {
      const { page, context } = await open({
        get_settings: settingsWith({ proxy: '' }),
        save_settings: { ok: null },
        get_proxy_password_keeping: [{ ok: 'none' }, { ok: 'this_run' }],
      });
      const notice = page.getByTestId('proxy-password-notice');
      const proxy = page.getByTestId('proxy');
      await expect.poll(() => proxy.inputValue()).toBe('');
      expect(await notice.count()).toBe(0);
      await proxy.fill('http://alice:S3cretPassw0rd@127.0.0.1:3128');
      await proxy.blur();
      await notice.waitFor();
      expect(await notice.textContent()).toBe('系统密钥环不可用：代理密码只在本次运行中保留，不会写入磁盘；下次启动后需要重新输入。');
      await page.getByTestId('network').evaluate((el) => el.scrollIntoView({ block: 'center' }));
      await shotVariants(page, 'settings-proxy-password-this-run');
      await context.close();
    });

    it('builds the file-name template from its fields with a live preview, refuses a template as it is typed, and restores the default', async () => {
      const leaves = '文件名模板只能在下载文件夹之内：不能含有 “..”、绝对路径或盘符';
      const { page, context, fake } = await open({
        get_settings: settingsWith({}),
        save_settings: [{ ok: null }, { ok: null }],
      });
      const template = page.getByTestId('filename-template');
      const preview = page.getByTestId('filename-preview');
      await expect.poll(() => template.inputValue()).toBe('%(title)s.%(ext)s');
      expect((await preview.textContent())!.trim()).toBe('示例：示例视频.mp4');
      expect(await page.getByRole('button', { name: '恢复默认' }).isDisabled()).toBe(true);

      await page.getByRole('group', { name: '插入字段' }).getByRole('button', { name: '上传者' }).click();
      await expect.poll(() => template.inputValue()).toBe('%(title)s - %(uploader)s.%(ext)s');
      expect((await preview.textContent())!.trim()).toBe('示例：示例视频 - 示例频道.mp4');
      await expect.poll(async () => (await saves(fake)).at(-1)!.filename_template).toBe('%(title)s - %(uploader)s.%(ext)s');

      // Said while typing, before anything is sent; a refused template never reaches the backend.
      await template.fill('%(title&..|x)s/%(title)s.%(ext)s');
      await page.getByTestId('file-names').getByText('文件名模板中的 “%(title&..|x)s” 无法使用', { exact: false }).waitFor();
      await template.fill('../%(title)s.%(ext)s');
      await template.blur();
      await page.getByTestId('file-names').getByText(leaves).waitFor();
      await page.getByTestId('file-names').evaluate((el) => el.scrollIntoView({ block: 'center' }));
      await shotVariants(page, 'settings-template-refused');
      expect((await saves(fake)).length).toBe(1);

      await page.getByRole('button', { name: '恢复默认' }).click();
      await expect.poll(async () => (await saves(fake)).length).toBe(2);
      expect((await saves(fake))[1].filename_template).toBe('%(title)s.%(ext)s');
      expect((await preview.textContent())!.trim()).toBe('示例：示例视频.mp4');
      await expect.poll(() => page.getByTestId('file-names').getByText(leaves).count()).toBe(0);
      await context.close();
    });
  });

  it('starts at login by the system\'s entry and keeps the close question\'s answer', async () => {
    const { page, context, fake } = await open({
      get_settings: settingsWith({ close_action: 'tray' }),
      get_autostart: { ok: true },
      set_autostart: [{ ok: null }, { error: '拒绝访问。 (os error 5)' }],
    });
    const section = page.getByTestId('background');
    const startAtLogin = section.getByRole('switch', { name: '开机时启动' });
    await expect.poll(() => startAtLogin.getAttribute('aria-checked')).toBe('true');
    await expect.poll(() => section.getByRole('combobox').textContent()).toContain('最小化到托盘');
    await shotVariants(page, 'settings-background');

    await startAtLogin.click();
    await expect.poll(() => startAtLogin.getAttribute('aria-checked')).toBe('false');
    // A change the system refuses leaves the switch as the entry is and says why.
    await startAtLogin.click();
    await expect.poll(() => section.getByTestId('autostart-hint').textContent()).toContain('拒绝访问');
    expect(await startAtLogin.getAttribute('aria-checked')).toBe('false');
    expect((await fake.calls()).filter((c) => c.command === 'set_autostart').map((c) => c.args.enabled)).toEqual([false, true]);

    await section.getByRole('combobox').click();
    await page.getByRole('option', { name: '每次询问' }).click();
    await expect
      .poll(async () => (await fake.calls()).filter((c) => c.command === 'save_settings').map((c) => (c.args.settings as Settings).close_action))
      .toEqual(['ask']);
    await context.close();
  });

  it('reads the settings again when the close question remembered an answer', async () => {
    const { page, context, fake } = await open({
      get_settings: [settingsWith({}), settingsWith({ close_action: 'keep' })],
    });
    const choice = page.getByTestId('background').getByRole('combobox');
    await expect.poll(() => choice.textContent()).toContain('每次询问');
    await fake.emit('settings-changed', {});
    await expect.poll(() => choice.textContent()).toContain('退出，保留下载下次继续');
    await context.close();
  });
});
