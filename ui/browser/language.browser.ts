import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openPage, startSession, startupAnswers, waitForSubscription, type FakeDriver, type Session } from './harness';
import { historyItem, playlist, subscription } from './fixtures';
import { drawn } from './variants';
import type { FakeAnswers } from '../src/testing/fakeBridge';

// The language the pages speak: the system's unless chosen, changed at once from Settings, and
// every screen's texts fitting their boxes in a pseudo-locale that is 40 % longer than English.

let session: Session;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

const settingsWith = (language?: string) => ({
  get_settings: { ok: { download_path: '/home/user/Downloads', theme: 'light', last_updated: null, ...(language ? { language } : {}) } },
});

const CHINESE = /[\u3400-\u9fff]/;
const FIXTURE_NAMES = /(历史视频|视频|频道|测试播放列表) \d+/g;

// The page's own words on screen, without the titles and names the fixtures give (which are
// Chinese) and the log's lines.
function pageWords(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    // The language choices are written each in its own language.
    const skip =
      '[data-testid=history-title], [data-testid=entry], [data-testid=task] .truncate, h2.text-xl, [data-testid=log-area], [data-testid=language]';
    const words: string[] = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.textContent?.trim();
      if (text && !node.parentElement?.closest(skip)) words.push(text);
    }
    for (const el of document.querySelectorAll('[aria-label], [placeholder], [data-tip]')) {
      if (el.closest(skip)) continue;
      for (const name of ['aria-label', 'placeholder', 'data-tip']) {
        const text = el.getAttribute(name);
        if (text) words.push(text);
      }
    }
    return words;
  });
}

describe('the language shown', () => {
  it.each([
    { name: 'an English system with no choice', locale: 'en-US', language: undefined, heading: 'New download', lang: 'en' },
    { name: 'a Chinese system with no choice', locale: 'zh-CN', language: undefined, heading: '新建下载', lang: 'zh-CN' },
    { name: 'a German system', locale: 'de-DE', language: 'system', heading: 'New download', lang: 'en' },
    { name: 'English chosen on a Chinese system', locale: 'zh-CN', language: 'en', heading: 'New download', lang: 'en' },
    { name: 'Chinese chosen on an English system', locale: 'en-US', language: 'zh-CN', heading: '新建下载', lang: 'zh-CN' },
  ])('$name', async ({ locale, language, heading, lang }) => {
    const { page } = await openPage(session, { locale, script: startupAnswers(settingsWith(language)) });
    await page.getByRole('heading', { name: heading, exact: true }).waitFor();
    expect(await page.evaluate(() => document.documentElement.lang)).toBe(lang);
  });

  it('changes at once from Settings, for both choices, and is saved', async () => {
    const { page, fake } = await openPage(session, { path: '/settings', script: startupAnswers(settingsWith('zh-CN')) });
    await page.getByRole('heading', { name: '设置', exact: true }).waitFor();
    const choices = page.getByTestId('language').getByRole('button');
    expect(await choices.allTextContents()).toEqual(['跟随系统 / System', '简体中文', 'English']);
    await page.getByRole('button', { name: 'English' }).click();
    await page.getByRole('heading', { name: 'Settings', exact: true }).waitFor();
    await page.getByRole('link', { name: 'Download' }).waitFor();
    expect(await page.evaluate(() => document.documentElement.lang)).toBe('en');
    expect(await page.getByRole('button', { name: 'English' }).getAttribute('aria-pressed')).toBe('true');
    const saved = (await fake.calls()).filter((call) => call.command === 'save_settings').at(-1);
    expect((saved?.args as { settings: { language: string } }).settings.language).toBe('en');
    await page.getByRole('button', { name: '简体中文' }).click();
    await page.getByRole('heading', { name: '设置', exact: true }).waitFor();
  });

  it("rewords a subscription's last error from its code once English is chosen", async () => {
    const failed = subscription({
      last_outcome: 'failed',
      last_error: 'ERROR: [generic] None: Unable to download webpage: HTTP Error 404: Not Found',
      last_error_code: 'ytdlp.not_found',
      last_error_params: { status: '404' },
    });
    const { page } = await openPage(session, {
      path: '/subscriptions',
      script: startupAnswers({ ...settingsWith('zh-CN'), list_subscriptions: { ok: [failed] } }),
    });
    await page.getByText('检查失败：找不到该视频（HTTP 404）：地址可能有误，或视频已被删除').waitFor();
    await page.getByRole('link', { name: '设置' }).click();
    await page.getByRole('button', { name: 'English' }).click();
    await page.getByRole('link', { name: 'Subscriptions' }).click();
    await page.getByText('Check failed: Video not found (HTTP 404): the address may be wrong, or the video was deleted').waitFor();
  });

  it('rewords a refusal and a stored-file notice already on screen', async () => {
    const movedTo = '/home/user/.local/share/vidlark/settings.json.corrupt-1';
    const { page } = await openPage(session, {
      path: '/settings',
      script: startupAnswers({
        ...settingsWith('zh-CN'),
        save_settings: [
          { error: '限速无效：应为大于 0 的数字，可带单位 K、M 或 G，例如 500K 或 2M；留空表示不限速', code: 'settings.rate_invalid' },
          { ok: null },
        ],
        get_set_aside_files: {
          ok: [
            {
              file: 'settings.json',
              moved_to: movedTo,
              reason: 'expected a value',
              message: `设置文件无法读取，已改用默认设置，原文件已另存为 ${movedTo}`,
              code: 'storage.settings_set_aside',
              params: { moved_to: movedTo },
            },
          ],
        },
      }),
    });
    await page.getByText('设置文件无法读取', { exact: false }).waitFor();
    const rate = page.getByTestId('rate-limit');
    await rate.fill('fast');
    await rate.blur();
    const refusal = page.getByTestId('network').getByRole('alert');
    await refusal.getByText('限速无效', { exact: false }).waitFor();
    await page.getByRole('button', { name: 'English' }).click();
    await page.getByRole('heading', { name: 'Settings', exact: true }).waitFor();
    await refusal.getByText('Invalid rate limit', { exact: false }).waitFor();
    await page.getByText(`The settings file could not be read; the default settings are used and the file was saved as ${movedTo}`).waitFor();
    expect(await page.getByText('限速无效', { exact: false }).count()).toBe(0);
  });
});

type Act = (page: Page, fake: FakeDriver) => Promise<void>;

interface Screen {
  name: string;
  path: string;
  answers?: FakeAnswers;
  act?: Act;
}

const LIST = 'https://www.youtube.com/playlist?list=PL1';
const now = Date.now();

const screens: Screen[] = [
  {
    name: 'download, a list analysed and tasks in every state',
    path: '/',
    answers: { fetch_metadata: { ok: playlist(8) }, start_download: [1, 2, 3, 4, 5, 6, 7, 8].map((n) => ({ ok: `j${n}` })) },
    act: async (page, fake) => {
      await page.getByRole('textbox').first().fill(LIST);
      await page.getByRole('textbox').first().press('Enter');
      await page.getByTestId('entry').first().waitFor();
      await page.getByTestId('start').click();
      await page.getByTestId('task').nth(7).waitFor();
      await waitForSubscription(page, 'download-progress');
      await fake.emitMany('download-progress', [
        { id: 'j1', progress: 100, speed: '-', status: 'finished' },
        { id: 'j2', progress: 0, speed: '-', status: 'error' },
        { id: 'j3', progress: 42.5, speed: '2.99MiB/s', status: 'downloading', eta_seconds: 2 },
        { id: 'j4', progress: 0, speed: '-', status: 'queued' },
        { id: 'j5', progress: 30, speed: '-', status: 'paused' },
        { id: 'j6', progress: 0, speed: '-', status: 'cancelled' },
        { id: 'j7', progress: 10, speed: null, status: 'retrying' },
      ]);
      await page.getByText(/42\.5 %/).waitFor();
    },
  },
  {
    name: 'history with finished, failed and cancelled downloads',
    path: '/history',
    answers: {
      get_history: {
        ok: [
          historyItem(1, new Date(now - 60_000).toISOString()),
          historyItem(2, new Date(now - 7_200_000).toISOString(), { status: 'failed', format: 'mp3' }),
          historyItem(3, new Date(now - 90_000_000).toISOString(), { status: 'cancelled', format: 'original', title: 'Unknown Title' }),
        ],
      },
    },
    act: async (page) => page.getByTestId('history-row').nth(2).waitFor(),
  },
  { name: 'history, empty', path: '/history' },
  {
    name: 'logs with lines, scrolled up',
    path: '/logs',
    act: async (page, fake) => {
      await waitForSubscription(page, 'download-log');
      await fake.emitMany('download-log', Array.from({ length: 60 }, (_, n) => ({ id: 'Analysis', message: `line ${n}`, level: 'info' })));
      await page.getByText('line 59').waitFor();
      await page.getByTestId('log-area').evaluate((el) => (el.scrollTop = 0));
    },
  },
  { name: 'logs, empty', path: '/logs' },
  {
    name: 'settings with the tools installed and a refused limit',
    path: '/settings',
    act: async (page) => {
      await page.getByTestId('tool-quickjs').locator('[data-testid=version][data-state=installed]').waitFor();
      await page.locator('#concurrent-downloads').fill('12');
      await page.locator('#concurrent-downloads').blur();
    },
  },
];

const SIZES = [
  { width: 720, height: 560 },
  { width: 1300, height: 900 },
];

async function open(screen: Screen, language: string, size: { width: number; height: number }) {
  const opened = await openPage(session, { path: screen.path, ...size, script: startupAnswers({ ...settingsWith(language), ...screen.answers }) });
  await opened.page.locator('main h1').waitFor();
  await expect.poll(() => opened.page.evaluate(() => document.documentElement.lang)).toBe(language === 'zh-CN' ? 'zh-CN' : 'en');
  await screen.act?.(opened.page, opened.fake);
  await drawn(opened.page);
  return opened;
}

describe('every screen in English', () => {
  it.each(screens)('$name', async (screen) => {
    const { page } = await open(screen, 'en', SIZES[1]!);
    // The fixtures' titles and channels are Chinese, as a user's videos may be.
    const chinese = (await pageWords(page)).filter((text) => CHINESE.test(text.replace(FIXTURE_NAMES, '')));
    expect(chinese).toEqual([]);
  });
});

// A pseudo-locale text is marked ⟦…⟧; each one must show whole: not cut by its own box or by a
// box around it, and not past the window's edge.
function cutTexts(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const found: string[] = [];
    const width = document.documentElement.clientWidth;
    for (const el of document.querySelectorAll<HTMLElement>('body *')) {
      const own = [...el.childNodes]
        .filter((node) => node.nodeType === Node.TEXT_NODE)
        .map((node) => node.textContent ?? '')
        .join('')
        .trim();
      if (!own.includes('⟦') || el.closest('.sr-only')) continue;
      const rect = el.getBoundingClientRect();
      if (!rect.width || getComputedStyle(el).visibility === 'hidden') continue;
      const say = (why: string) => found.push(`${why}: ${own.slice(0, 50)}`);
      const style = getComputedStyle(el);
      if (style.display !== 'inline' && (el.scrollWidth > el.clientWidth + 1 || (style.overflowY !== 'visible' && el.scrollHeight > el.clientHeight + 1)))
        say('cut inside its box');
      if (rect.right > width + 1 || rect.left < -1) say('past the window');
      for (let box = el.parentElement; box && box !== document.body; box = box.parentElement) {
        const boxStyle = getComputedStyle(box);
        if (boxStyle.overflowX === 'visible' && boxStyle.overflowY === 'visible') continue;
        const outer = box.getBoundingClientRect();
        if (boxStyle.overflowX !== 'visible' && (rect.right > outer.right + 1 || rect.left < outer.left - 1)) say('cut by a box around it');
        break;
      }
    }
    return found;
  });
}

describe('layouts in a longer language', () => {
  describe.each(SIZES)('at $width × $height', (size) => {
    it.each(screens)('$name', async (screen) => {
      const { page } = await open(screen, 'qps-ploc', size);
      expect(await cutTexts(page)).toEqual([]);
    });
  });
});
