import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openPage, shot, startSession, type Session } from './harness';

let session: Session;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

const status = (page: Page) => page.getByTestId('splash-status');
const statusColour = (page: Page) => status(page).evaluate((el) => getComputedStyle(el).color);

describe('splash page', () => {
  it('checks, shows the green check, and asks to close 800 ms later; light in a dark system', async () => {
    const { page, fake } = await openPage(session, {
      path: '/splashscreen.html',
      colorScheme: 'dark',
      script: { answers: { init_ytdlp: { hold: true }, close_splash: { ok: null } } },
    });
    await page.waitForFunction(() => window.__VIDLARK_FAKE__!.held('init_ytdlp') === 1);
    expect(await status(page).innerText()).toBe('正在检查运行环境...');
    expect(await page.getByTestId('splash-spinner').isVisible()).toBe(true);
    expect(await page.getByTestId('splash').evaluate((el) => getComputedStyle(el).backgroundColor)).toBe('rgb(255, 255, 255)');
    await shot(page, 'splash-checking');

    // The moment the check appears is taken inside the page: measured from the test, it
    // arrives late by a round trip and makes the 800 ms look shorter on a busy machine.
    await page.evaluate(() => {
      const marker = window as unknown as { readyAt?: number };
      new MutationObserver((_, observer) => {
        if (!document.querySelector('[data-testid=splash-ready]')) return;
        marker.readyAt = Date.now();
        observer.disconnect();
      }).observe(document.body, { childList: true, subtree: true });
    });
    await fake.release('init_ytdlp', { ok: true });
    await page.getByTestId('splash-ready').waitFor();
    const readyAt = await page.evaluate(() => (window as unknown as { readyAt: number }).readyAt);
    expect(await status(page).innerText()).toBe('准备就绪');
    expect(await page.getByTestId('splash-ready').evaluate((el) => getComputedStyle(el).color)).toBe('rgb(34, 197, 94)');
    await shot(page, 'splash-ready');
    expect(await fake.commands()).toEqual(['get_settings', 'init_ytdlp']);

    await page.waitForFunction(() => window.__VIDLARK_FAKE__!.calls.some((call) => call.command === 'close_splash'));
    const closeCall = (await fake.calls()).find((call) => call.command === 'close_splash')!;
    expect(closeCall.at - readyAt).toBeGreaterThanOrEqual(750);
    expect(closeCall.args).toEqual({});
  });

  const cantResolve =
    'Failed to download binaries: request for https://release.invalid/yt-dlp failed: Could not resolve host: release.invalid';
  // The splash window's own size, so that what does not fit shows.
  const splashWindow = { path: '/splashscreen.html', width: 400, height: 300 };

  const insideWindow = (page: Page, testId: string) =>
    page.getByTestId(testId).evaluate((el) => {
      const box = el.getBoundingClientRect();
      return box.top >= 0 && box.left >= 0 && box.bottom <= window.innerHeight && box.right <= window.innerWidth;
    });

  it('shows each download under the status line: percent and bar, or megabytes without a size', async () => {
    const { page, fake } = await openPage(session, {
      ...splashWindow,
      script: { answers: { init_ytdlp: { hold: true }, close_splash: { ok: null } } },
    });
    await page.waitForFunction(() => window.__VIDLARK_FAKE__!.held('init_ytdlp') === 1);
    expect(await page.getByTestId('splash-download').count()).toBe(0);

    await fake.emit('tool-install-progress', { tool: 'ffmpeg', received: 45_000_000, total: 100_000_000 });
    await page.getByTestId('splash-download-bar').waitFor();
    expect(await status(page).innerText()).toBe('正在检查运行环境...');
    expect(await page.getByTestId('splash-spinner').isVisible()).toBe(true);
    expect(await page.getByTestId('splash-download-text').innerText()).toBe('正在下载 FFmpeg… 45 %');
    expect(await page.getByTestId('splash-download-bar').getAttribute('aria-valuenow')).toBe('45');
    expect(await insideWindow(page, 'splash-download-bar')).toBe(true);
    await shot(page, 'splash-downloading');

    await fake.emit('tool-install-progress', { tool: 'yt-dlp', received: 3 * 1024 * 1024, total: null });
    await page.waitForFunction(() => document.querySelector('[data-testid=splash-download-bar]') === null);
    expect(await page.getByTestId('splash-download-text').innerText()).toBe('正在下载 yt-dlp… 3.0 MB');

    await fake.release('init_ytdlp', { ok: true });
    await page.getByTestId('splash-ready').waitFor();
    expect(await page.getByTestId('splash-download').count()).toBe(0);
    await page.waitForFunction(() => window.__VIDLARK_FAKE__!.calls.some((call) => call.command === 'close_splash'));
  });

  const errorRed = 'rgb(220, 38, 38)';
  const markColour = (page: Page) =>
    page.getByTestId('splash-alert').evaluate((el) => getComputedStyle(el.parentElement!).backgroundColor);

  it.each([
    { name: 'the backend text', error: cantResolve, text: '启动错误：无法连接下载服务器，请检查网络连接', cause: cantResolve },
    { name: 'an empty text', error: '', text: '启动错误：未知错误', cause: null },
  ])('stays failed with $name: the cause below, the alert icon in red, both buttons and no hand-over', async ({ name, error, text, cause }) => {
    const { page, fake } = await openPage(session, {
      ...splashWindow,
      script: { answers: { init_ytdlp: { error }, close_splash: { ok: null } }, rejectWithStrings: name === 'an empty text' },
      fakeClock: true,
    });
    await page.getByTestId('splash-alert').waitFor();
    expect(await status(page).innerText()).toBe(text);
    if (cause === null) {
      expect(await page.getByTestId('splash-cause').count()).toBe(0);
      expect(await page.getByTestId('splash-copy').count()).toBe(0);
    } else expect(await page.getByTestId('splash-cause').innerText()).toBe(cause);
    expect(await markColour(page)).toBe('rgb(239, 68, 68)');
    expect(await page.getByTestId('splash-cloud').count()).toBe(0);
    expect(await page.getByTestId('splash-spinner').count()).toBe(0);
    expect(await page.getByTestId('splash-retry').innerText()).toBe('重试');
    expect(await page.getByTestId('splash-quit').innerText()).toBe('退出');
    for (const part of ['splash-alert', 'splash-status', 'splash-retry', 'splash-quit'])
      expect(await insideWindow(page, part), part).toBe(true);
    await page.waitForFunction((red) => getComputedStyle(document.querySelector('[data-testid=splash-status]')!).color === red, errorRed);
    if (name === 'the backend text') await shot(page, 'splash-failed');
    // Past the moment a successful check hands over (800 ms after it ends).
    await page.clock.runFor(1000);
    expect(await fake.commands()).toEqual(['get_settings', 'init_ytdlp']);
    expect(await statusColour(page)).toBe(errorRed);
  });

  it('a long cause wraps inside the window, can be selected without moving it, and is copied whole', async () => {
    const long = `${cantResolve} (after 3 attempts over 30 s; proxy none; resolver 127.0.0.53; addresses tried: none; see the system journal for the resolver's own messages) `.repeat(2).trim();
    const { page, context, fake } = await openPage(session, {
      ...splashWindow,
      script: { answers: { init_ytdlp: { error: long }, 'shell:start_drag': { ok: null } } },
    });
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: session.server.origin });
    const cause = page.getByTestId('splash-cause');
    await cause.waitFor();
    for (const part of ['splash-cause', 'splash-copy', 'splash-retry', 'splash-quit']) expect(await insideWindow(page, part), part).toBe(true);
    const lines = await cause.evaluate((el) => el.clientHeight / parseFloat(getComputedStyle(el).lineHeight));
    expect(lines).toBeGreaterThanOrEqual(3);
    // Longer than the box: it scrolls instead of pushing the buttons out of the window.
    expect(await cause.evaluate((el) => el.scrollHeight > el.clientHeight)).toBe(true);
    await shot(page, 'splash-failed-long');

    const box = (await cause.boundingBox())!;
    await page.mouse.move(box.x + 4, box.y + 4);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width - 8, box.y + 20, { steps: 5 });
    await page.mouse.up();
    expect((await page.evaluate(() => window.getSelection()!.toString())).length).toBeGreaterThan(20);
    expect(await fake.commands()).toEqual(['get_settings', 'init_ytdlp']);

    await page.getByTestId('splash-copy').click();
    await page.waitForFunction(() => document.querySelector('[data-testid=splash-copy]')!.getAttribute('aria-label') === '已复制');
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(long);
    expect(await fake.commands()).toEqual(['get_settings', 'init_ytdlp']);
  });

  it('重试 runs the check again, clears the failure and hands over once it succeeds', async () => {
    const { page, fake } = await openPage(session, {
      ...splashWindow,
      script: { answers: { init_ytdlp: [{ error: cantResolve }, { hold: true }], close_splash: { ok: null } } },
    });
    await page.getByTestId('splash-retry').waitFor();
    await page.getByTestId('splash-retry').click();
    await page.waitForFunction(() => window.__VIDLARK_FAKE__!.held('init_ytdlp') === 1);
    expect(await status(page).innerText()).toBe('正在检查运行环境...');
    expect(await page.getByTestId('splash-cause').count()).toBe(0);
    expect(await page.getByTestId('splash-retry').count()).toBe(0);
    expect(await page.getByTestId('splash-cloud').isVisible()).toBe(true);
    expect(await statusColour(page)).not.toBe(errorRed);

    await fake.emit('tool-install-progress', { tool: 'quickjs', received: 10, total: 20 });
    await page.getByTestId('splash-download-bar').waitFor();
    await fake.release('init_ytdlp', { ok: true });
    await page.getByTestId('splash-ready').waitFor();
    await page.waitForFunction(() => window.__VIDLARK_FAKE__!.calls.some((call) => call.command === 'close_splash'));
    expect(await fake.commands()).toEqual(['get_settings', 'init_ytdlp', 'init_ytdlp', 'close_splash']);
  });

  it('退出 asks the shell to end the application and does not start a window move', async () => {
    const { page, fake } = await openPage(session, {
      ...splashWindow,
      script: { answers: { init_ytdlp: { error: cantResolve }, quit_app: { ok: null }, 'shell:start_drag': { ok: null } } },
    });
    await page.getByTestId('splash-quit').click();
    // The press that went before the click would have asked for the move first.
    await page.waitForFunction(() => window.__VIDLARK_FAKE__!.calls.some((call) => call.command === 'quit_app'));
    expect(await fake.commands()).toEqual(['get_settings', 'init_ytdlp', 'quit_app']);
  });

  // What the first frame with the markup shows; animation frames run just before a frame is
  // drawn. The page's module is held until then, so the frame cannot owe anything to it.
  const recordFirstFrame = async (context: BrowserContext) => {
    await context.addInitScript(() => {
      const look = () => {
        if (!document.querySelector('[data-testid=splash-status]')) return requestAnimationFrame(look);
        (window as unknown as { firstFrame: object }).firstFrame = {
          lang: document.documentElement.lang,
          text: document.getElementById('app')!.innerText,
        };
      };
      requestAnimationFrame(look);
    });
    await context.route(/\/assets\/splashscreen[^/]*\.js$/, async (route) => {
      await route.request().frame().waitForFunction(() => 'firstFrame' in window);
      await route.continue();
    });
  };
  const firstFrame = (page: Page) => page.evaluate(() => (window as unknown as { firstFrame: { lang: string; text: string } }).firstFrame);

  it.each([
    { told: 'en', browser: 'zh-CN', title: 'Vidlark - video downloader', retry: 'Retry', copy: 'Copy the error', failed: 'Start-up error: The download server cannot be reached: check the network connection' },
    { told: 'zh-CN', browser: 'en-GB', title: 'Vidlark - 视频下载', retry: '重试', copy: '复制错误信息', failed: '启动错误：无法连接下载服务器，请检查网络连接' },
  ])('told $told in its address, speaks it from the first frame on, whatever the browser says, and never asks for the settings', async ({ told, browser, title, retry, copy, failed }) => {
    const { page, fake } = await openPage(session, {
      ...splashWindow,
      path: `/splashscreen.html?lang=${told}`,
      locale: browser,
      script: { answers: { init_ytdlp: { error: cantResolve }, get_settings: { ok: { language: browser } } } },
      prepare: recordFirstFrame,
    });
    await page.getByTestId('splash-retry').waitFor();
    const first = await firstFrame(page);
    expect(first.lang).toBe(told);
    expect(first.text).toContain(title);
    expect(await page.evaluate(() => document.documentElement.lang)).toBe(told);
    expect(await status(page).innerText()).toBe(failed);
    expect(await page.getByTestId('splash-retry').innerText()).toBe(retry);
    expect(await page.getByTestId('splash-copy').getAttribute('aria-label')).toBe(copy);
    expect(await fake.commands()).toEqual(['init_ytdlp']);
  });

  it('asks the shell to move the window on a primary-button press only, ignoring a refusal', async () => {
    const errors: string[] = [];
    const { page, fake } = await openPage(session, {
      path: '/splashscreen.html',
      script: { answers: { init_ytdlp: { hold: true }, 'shell:start_drag': { error: 'not allowed' } } },
    });
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.getByTestId('splash').waitFor();
    await page.mouse.move(40, 40);
    await page.mouse.down({ button: 'right' });
    await page.mouse.up({ button: 'right' });
    await page.mouse.down();
    await page.mouse.up();
    // The right-button press came first, so a move it asked for would be listed before this one;
    // once the refusal is answered, a failure to handle it would have reached the page's errors.
    await fake.answered('shell:start_drag');
    expect(await fake.commands()).toEqual(['get_settings', 'init_ytdlp', 'shell:start_drag']);
    expect(errors).toEqual([]);
  });
});
