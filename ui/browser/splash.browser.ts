import type { Page } from 'playwright-core';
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
    expect(await fake.commands()).toEqual(['init_ytdlp']);

    await page.waitForFunction(() => window.__VIDLARK_FAKE__!.calls.some((call) => call.command === 'close_splash'));
    const closeCall = (await fake.calls()).find((call) => call.command === 'close_splash')!;
    expect(closeCall.at - readyAt).toBeGreaterThanOrEqual(750);
    expect(closeCall.args).toEqual({});
  });

  it.each([
    { name: 'the backend text', error: '无法下载 yt-dlp: connection refused', text: '启动错误: 无法下载 yt-dlp: connection refused' },
    { name: 'an empty text', error: '', text: '启动错误: 未知错误' },
  ])('stays failed with $name, the alert icon and no hand-over', async ({ name, error, text }) => {
    const { page, fake } = await openPage(session, {
      path: '/splashscreen.html',
      script: { answers: { init_ytdlp: { error }, close_splash: { ok: null } }, rejectWithStrings: name === 'an empty text' },
    });
    await page.getByTestId('splash-alert').waitFor();
    expect(await status(page).innerText()).toBe(text);
    expect(await page.getByTestId('splash-cloud').count()).toBe(0);
    expect(await page.getByTestId('splash-spinner').count()).toBe(0);
    await page.waitForFunction(() => getComputedStyle(document.querySelector('[data-testid=splash-status]')!).color === 'rgb(239, 68, 68)');
    if (name === 'the backend text') await shot(page, 'splash-failed');
    await page.waitForTimeout(1000);
    expect(await fake.commands()).toEqual(['init_ytdlp']);
    expect(await statusColour(page)).toBe('rgb(239, 68, 68)');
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
    await page.waitForFunction(() => window.__VIDLARK_FAKE__!.calls.some((call) => call.command === 'shell:start_drag'));
    await page.waitForTimeout(100);
    expect(await fake.commands()).toEqual(['init_ytdlp', 'shell:start_drag']);
    expect(errors).toEqual([]);
  });
});
