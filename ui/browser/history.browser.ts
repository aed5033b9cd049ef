import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, startSession, startupAnswers, type Session } from './harness';
import { historyItem } from './fixtures';
import { shotVariants } from './variants';
import type { FakeAnswer } from '../src/testing/fakeBridge';

let session: Session;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

const ago = (ms: number) => new Date(Date.now() - ms).toISOString();
const MINUTE = 60_000;

async function open(answers: Record<string, FakeAnswer | FakeAnswer[]>) {
  const opened = await openPage(session, { path: '/history', script: startupAnswers(answers) });
  await opened.page.getByRole('heading', { name: '下载历史' }).waitFor();
  return opened;
}

const titles = (page: Page) => page.getByTestId('history-title').allTextContents();

describe('history', () => {
  it('lists newest first with dates, chips and badges, and opens a folder', async () => {
    const { page, context, fake } = await open({
      get_history: {
        ok: [
          historyItem(1, ago(3 * 60 * MINUTE), { status: 'failed', format: 'original' }),
          historyItem(2, ago(20_000), { thumbnail: 'data:image/svg+xml,<svg xmlns="http://www.w3.org/2000/svg" width="16" height="9"><rect width="16" height="9" fill="%2360a5fa"/></svg>' }),
          historyItem(3, ago(40 * 24 * 60 * MINUTE), { status: '' }),
          historyItem(4, ago(41 * 24 * 60 * MINUTE), { status: 'cancelled' }),
        ],
      },
      open_in_explorer: { ok: null },
    });
    await page.getByTestId('history-row').first().waitFor();
    expect(await titles(page)).toEqual(['历史视频 2', '历史视频 1', '历史视频 3', '历史视频 4']);
    expect(await page.getByTestId('history-date').allTextContents()).toEqual(
      ['不到 1 分钟前', '大约 3 小时前', '大约 1 个月前', '大约 1 个月前'].map((text) => expect.stringContaining(text)),
    );
    const rows = page.getByTestId('history-row');
    expect(await rows.nth(0).textContent()).toContain('已完成');
    expect(await rows.nth(1).textContent()).toContain('原格式');
    expect(await rows.nth(1).textContent()).toContain('失败');
    expect(await rows.nth(2).textContent()).toContain('失败');
    // A cancelled download has a grey badge of its own.
    const cancelled = rows.nth(3).getByText('已取消');
    expect(await cancelled.evaluate((el) => getComputedStyle(el).color)).toBe('rgb(75, 85, 99)');
    expect(await rows.nth(3).textContent()).not.toContain('失败');
    expect(await rows.nth(1).locator('img:visible').getAttribute('src')).toBe('/placeholder.png');
    await shotVariants(page, 'history-list');

    await rows.nth(1).getByRole('button', { name: '打开输出文件夹' }).click();
    await expect.poll(async () => (await fake.calls()).find((c) => c.command === 'open_in_explorer')?.args).toEqual({
      path: '/home/user/Downloads/1',
    });
    await context.close();
  });

  it('deletes rows without asking and shows the empty state after the last', async () => {
    const { page, context, fake } = await open({
      get_history: { ok: [historyItem(1, ago(MINUTE)), historyItem(2, ago(2 * MINUTE))] },
      delete_history_item: [{ error: 'disk full' }, { ok: null }],
    });
    const rows = page.getByTestId('history-row');
    await rows.first().waitFor();
    await rows.nth(1).getByRole('button', { name: '删除记录' }).click();
    await expect.poll(() => fake.commands()).toContain('delete_history_item');
    // A failed deletion keeps the row.
    expect(await rows.count()).toBe(2);
    await rows.nth(1).getByRole('button', { name: '删除记录' }).click();
    await expect.poll(() => rows.count()).toBe(1);
    await rows.nth(0).getByRole('button', { name: '删除记录' }).click();
    await page.getByTestId('history-empty').waitFor();
    expect(await page.getByRole('button', { name: '清空所有' }).count()).toBe(0);
    const deleted = (await fake.calls()).filter((c) => c.command === 'delete_history_item').map((c) => c.args.id);
    expect(deleted).toEqual(['h2', 'h2', 'h1']);
    await shotVariants(page, 'history-empty');
    await context.close();
  });

  it('clears everything at once, and keeps the list when clearing fails', async () => {
    const { page, context, fake } = await open({
      get_history: { ok: [historyItem(1, ago(MINUTE)), historyItem(2, ago(2 * MINUTE))] },
      clear_history: [{ error: 'Permission denied (os error 13)' }, { ok: null }],
    });
    await page.getByTestId('history-row').first().waitFor();
    const clear = page.getByRole('button', { name: '清空所有' });
    await clear.click();
    await fake.answered('clear_history');
    expect(await page.getByTestId('history-row').count()).toBe(2);
    await clear.click();
    await page.getByTestId('history-empty').waitFor();
    await context.close();
  });

  it('says where an unreadable history went until put away, and shows a read error', async () => {
    const movedTo = '/home/user/.local/share/app.vidlark.desktop/history.json.corrupt-20260101T080000Z';
    const { page, context } = await open({
      get_history: [{ ok: [] }, { error: 'Permission denied (os error 13)' }],
      get_set_aside_files: {
        ok: [{ file: 'history.json', moved_to: movedTo, reason: 'stream did not contain valid UTF-8', message: `历史记录文件无法读取，已另存为 ${movedTo}` }],
      },
    });
    const notice = page.getByTestId('page-notice');
    await notice.waitFor();
    expect(await notice.textContent()).toContain(`历史记录文件无法读取，已另存为 ${movedTo}`);
    expect(await notice.textContent()).toContain('stream did not contain valid UTF-8');
    await page.getByTestId('history-empty').waitFor();
    await shotVariants(page, 'history-set-aside');

    await notice.getByRole('button', { name: '知道了' }).click();
    await expect.poll(() => notice.count()).toBe(0);
    // Put away stays away; a history the system cannot read says so the next time.
    await page.getByRole('link', { name: '下载' }).click();
    await page.getByRole('link', { name: '历史' }).click();
    await expect.poll(() => page.getByTestId('page-notice-message').allTextContents()).toEqual([
      '历史记录读取失败：Permission denied (os error 13)',
    ]);
    await context.close();
  });

  it('reads the history again each time the page is shown', async () => {
    const { page, context, fake } = await open({
      get_history: [{ ok: [] }, { ok: [historyItem(7, ago(MINUTE))] }],
    });
    await page.getByTestId('history-empty').waitFor();
    await page.getByRole('link', { name: '下载' }).click();
    await page.getByRole('link', { name: '历史' }).click();
    await page.getByTestId('history-row').waitFor();
    expect((await fake.commands()).filter((c) => c === 'get_history')).toHaveLength(2);
    await context.close();
  });

  it('opens 10,000 entries drawing only the rows in view, and reaches the oldest', async () => {
    const base = Date.parse('2025-01-01T00:00:00Z');
    const items = Array.from({ length: 10_000 }, (_, i) =>
      historyItem(i, new Date(base + ((i * 7919) % 10_000) * MINUTE).toISOString()),
    );
    const { page, context } = await open({ get_history: { ok: items } });
    await page.getByTestId('history-row').first().waitFor();
    expect(await page.getByTestId('history-row').count()).toBeLessThan(60);
    expect((await titles(page))[0]).toBe(`历史视频 ${items.findIndex((_, i) => (i * 7919) % 10_000 === 9999)}`);
    await page.getByTestId('content').evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
    await expect.poll(async () => (await titles(page)).at(-1)).toBe('历史视频 0');
    await shotVariants(page, 'history-long-end');
    await context.close();
  });
});
