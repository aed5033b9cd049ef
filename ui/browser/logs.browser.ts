import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openPage, shot, startSession, startupAnswers, storeField, waitForSubscription, type Session } from './harness';

let session: Session;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

const JOB = '3f2a9c1e-aaaa-4bbb-8ccc-0123456789ab';

function lines(count: number, from = 0, errorEvery = 0) {
  return Array.from({ length: count }, (_, k) => {
    const n = from + k;
    const error = errorEvery > 0 && n % errorEvery === 0;
    return { id: n % 2 ? JOB : 'Analysis', message: `${error ? 'ERROR' : '[download]'} line ${n}`, level: error ? 'error' : 'info' };
  });
}

async function openLogs(options: { theme?: string; height?: number } = {}) {
  const opened = await openPage(session, {
    path: '/logs',
    height: options.height ?? 700,
    script: startupAnswers({
      get_settings: { ok: { download_path: '', theme: options.theme ?? 'light', last_updated: null } },
    }),
  });
  await waitForSubscription(opened.page, 'download-log');
  return opened;
}

const area = (page: Page) => page.getByTestId('log-area');
const geometry = (page: Page) =>
  area(page).evaluate((el) => ({ top: el.scrollTop, height: el.clientHeight, full: el.scrollHeight }));
const atBottom = async (page: Page) => {
  const g = await geometry(page);
  return g.top + g.height >= g.full - 1;
};
const resume = (page: Page) => page.getByRole('button', { name: '恢复自动滚动' });

/** Waits until the newest stored line has been drawn and the view has settled. */
async function settle(page: Page, lastMessage?: string) {
  if (lastMessage) await page.getByText(lastMessage, { exact: true }).waitFor();
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

describe('logs page', () => {
  it('follows new lines, stops when scrolled up more than 20 px, and resumes on the button', async () => {
    const { page, fake } = await openLogs();
    await fake.emitMany('download-log', lines(300));
    await settle(page, '[download] line 299');
    expect(await atBottom(page)).toBe(true);
    expect(await resume(page).count()).toBe(0);

    await area(page).evaluate((el) => (el.scrollTop -= 15));
    await settle(page);
    expect(await resume(page).count()).toBe(0);
    await fake.emitMany('download-log', lines(5, 300));
    await settle(page, '[download] line 304');
    expect(await atBottom(page)).toBe(true);

    await area(page).evaluate((el) => (el.scrollTop -= 200));
    await resume(page).waitFor();
    const before = (await geometry(page)).top;
    await fake.emitMany('download-log', lines(50, 305));
    await settle(page);
    expect(await storeField<unknown[]>(page, 'logs', 'logs')).toHaveLength(355);
    expect((await geometry(page)).top).toBe(before);
    expect(await storeField(page, 'logs', 'autoScroll')).toBe(false);
    await shot(page, 'logs-scrolled-up-light');

    await resume(page).click();
    await settle(page, '[download] line 354');
    expect(await atBottom(page)).toBe(true);
    expect(await resume(page).count()).toBe(0);
  });

  it('restores position and button on return, with filter and search reset', async () => {
    const { page, fake } = await openLogs();
    await fake.emitMany('download-log', lines(400, 0, 5));
    await settle(page, '[download] line 399');
    await area(page).evaluate((el) => (el.scrollTop = 1500));
    await resume(page).waitFor();
    const left = (await geometry(page)).top;
    const firstShown = await page.getByTestId('log-row').first().innerText();
    // Matches every line, so the view does not move.
    await page.getByTestId('log-search').fill('LINE');

    const visitSettingsAndReturn = async () => {
      await page.getByRole('link', { name: '设置' }).click();
      await page.getByRole('heading', { name: '设置' }).waitFor();
      await page.getByRole('link', { name: '日志' }).click();
      await page.getByRole('heading', { name: '运行日志' }).waitFor();
      await settle(page);
    };
    await visitSettingsAndReturn();
    expect((await geometry(page)).top).toBe(left);
    expect(await page.getByTestId('log-row').first().innerText()).toBe(firstShown);
    expect(await resume(page).isVisible()).toBe(true);
    expect(await page.getByTestId('log-search').inputValue()).toBe('');

    await page.getByRole('button', { name: '错误' }).click();
    await visitSettingsAndReturn();
    expect(await page.getByRole('button', { name: '全部' }).getAttribute('aria-pressed')).toBe('true');
    expect(await page.getByText('[download] line', { exact: false }).count()).toBeGreaterThan(0);
  });

  it('shows the newest line on return after lines arrived while away, without the resume button', async () => {
    const { page, fake } = await openLogs();
    await fake.emitMany('download-log', lines(200));
    await settle(page, '[download] line 199');
    expect(await atBottom(page)).toBe(true);

    await page.getByRole('link', { name: '设置' }).click();
    await page.getByRole('heading', { name: '设置' }).waitFor();
    // Some of the new lines wrap, so their rows turn out taller than estimated.
    const away = lines(300, 200).map((line, k) => (k % 10 ? line : { ...line, message: `${line.message}\n${'x '.repeat(300)}` }));
    await fake.emitMany('download-log', away);
    await expect.poll(async () => (await storeField<unknown[]>(page, 'logs', 'logs')).length).toBe(500);
    await page.getByRole('link', { name: '日志' }).click();
    await settle(page, '[download] line 499');
    await settle(page);
    expect(await atBottom(page)).toBe(true);
    expect(await resume(page).count()).toBe(0);
    expect(await storeField(page, 'logs', 'autoScroll')).toBe(true);
  });

  it('keeps showing the newest line when a narrower window makes rows taller', async () => {
    const { page, fake } = await openLogs();
    await fake.emitMany(
      'download-log',
      Array.from({ length: 120 }, (_, n) => ({ id: JOB, message: `line ${n} ${'word '.repeat(30)}`, level: 'info' })),
    );
    await settle(page, `line 119 ${'word '.repeat(30)}`.trim());
    expect(await atBottom(page)).toBe(true);
    // Narrowed as a user drags the window's edge: a little each frame.
    for (let width = 1300; width >= 740; width -= 40) {
      await page.setViewportSize({ width, height: 700 });
      await settle(page);
    }
    await settle(page);
    expect(await atBottom(page)).toBe(true);
    expect(await resume(page).count()).toBe(0);
  });

  it('holds 5000 lines, draws only the visible rows, filters and clears', async () => {
    const { page, fake } = await openLogs({ theme: 'dark' });
    await fake.emitMany('download-log', lines(5200, 0, 7));
    await settle(page, '[download] line 5199');
    const stored = await storeField<Array<{ message: string }>>(page, 'logs', 'logs');
    expect(stored).toHaveLength(5000);
    expect(stored[0]!.message).toBe('[download] line 200');
    expect(await page.getByTestId('log-row').count()).toBeLessThan(200);
    expect(await atBottom(page)).toBe(true);

    // Full: a new line replaces the oldest and the view keeps following.
    await fake.emitMany('download-log', lines(3, 5200, 7));
    await settle(page, '[download] line 5202');
    expect(await atBottom(page)).toBe(true);
    await shot(page, 'logs-full-dark');

    await page.getByRole('button', { name: '错误' }).click();
    await settle(page);
    const errorRows = await page.getByTestId('log-row').allInnerTexts();
    expect(errorRows.length).toBeGreaterThan(0);
    expect(errorRows.every((row) => row.includes('ERROR line'))).toBe(true);
    expect(errorRows.at(-1)).toContain('ERROR line 5201');
    expect(await page.getByText('ERROR line 5201').evaluate((el) => getComputedStyle(el).color)).toBe('rgb(248, 113, 113)');

    await page.getByTestId('log-search').fill(JOB.toUpperCase());
    await page.getByText('暂无日志').waitFor();
    await page.getByTestId('log-search').fill('error LINE 5194');
    await settle(page, 'ERROR line 5194');
    expect(await page.getByTestId('log-row').count()).toBe(1);

    await page.getByRole('button', { name: '全部' }).click();
    await page.getByTestId('log-search').fill('');
    await page.getByTestId('log-clear').click();
    await page.getByText('暂无日志').waitFor();
    expect(await storeField<unknown[]>(page, 'logs', 'logs')).toHaveLength(0);
    await shot(page, 'logs-empty-dark');
  });

  it('keeps line breaks, draws the time unselectable, and shows errors in red', async () => {
    const { page, fake } = await openLogs();
    await fake.emitMany('download-log', [
      { id: 'Analysis', message: '正在为 URL: https://example.org 获取元数据', level: 'info' },
      { id: JOB, message: 'ERROR: first line\n  second line\n  third line', level: 'error' },
      { id: JOB, message: '[download] 100% of 10.00MiB', level: 'info' },
    ]);
    await settle(page, '[download] 100% of 10.00MiB');
    const rows = page.getByTestId('log-row');
    const [multi, single] = [await rows.nth(1).boundingBox(), await rows.nth(2).boundingBox()];
    expect(multi!.height).toBeGreaterThan(single!.height * 2.5);
    expect(await rows.nth(1).innerText()).toContain('ERROR: first line\n  second line\n  third line');
    // Rows do not overlap: each starts below the previous one.
    expect(single!.y).toBeGreaterThanOrEqual(multi!.y + multi!.height);
    const time = rows.nth(0).locator('span').first();
    expect(await time.innerText()).toMatch(/^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
    expect(await time.evaluate((el) => getComputedStyle(el).userSelect)).toBe('none');
    // #dc2626, the red that reads at AA on the light panel.
    expect(await page.getByText('ERROR: first line', { exact: false }).evaluate((el) => getComputedStyle(el).color)).toBe(
      'rgb(220, 38, 38)',
    );
    await shot(page, 'logs-light');
  });

  it('measures rows again when a narrower window wraps a long message', async () => {
    const { page, fake } = await openLogs();
    const long = 'x'.repeat(400);
    await fake.emitMany('download-log', [
      { id: JOB, message: long, level: 'info' },
      { id: JOB, message: 'after the long line', level: 'info' },
    ]);
    await settle(page, 'after the long line');
    await page.setViewportSize({ width: 800, height: 700 });
    await page.waitForFunction(() => {
      const rows = [...document.querySelectorAll('[data-testid=log-row]')].map((row) => row.getBoundingClientRect());
      return rows.length === 2 && rows[1]!.top >= rows[0]!.bottom && rows[0]!.height > 40;
    });
  });

  it('shows keyboard focus on every control', async () => {
    const { page } = await openLogs();
    const seen: string[] = [];
    for (let stop = 0; stop < 10; stop++) {
      await page.keyboard.press('Tab');
      const focus = await page.evaluate(() => {
        const el = document.activeElement as HTMLElement;
        const style = getComputedStyle(el);
        return {
          name: el.getAttribute('aria-label') ?? el.getAttribute('placeholder') ?? el.textContent?.trim() ?? '',
          visible: style.outlineStyle !== 'none' || style.boxShadow !== 'none',
        };
      });
      seen.push(focus.name);
      expect(focus, focus.name).toMatchObject({ visible: true });
    }
    expect(seen).toEqual(['下载', '历史', '订阅', '日志', '设置', '搜索日志…', '全部', '信息', '错误', '清空日志']);
  });
});
