import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openPage, startSession, startupAnswers, type Session } from './harness';
import { historyItem, playlist, video } from './fixtures';
import { shotVariants } from './variants';

let session: Session;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

async function openList(size: { width: number; height: number }, count = 20) {
  const opened = await openPage(session, { ...size, script: startupAnswers({ fetch_metadata: { ok: playlist(count) } }) });
  const { page } = opened;
  await page.getByLabel('链接').fill('https://www.youtube.com/playlist?list=PL1');
  await page.getByRole('button', { name: '解析' }).click();
  await page.getByTestId('entry').first().waitFor();
  return opened;
}

const setDark = (page: Page, on: boolean) =>
  page.evaluate((dark) => {
    document.documentElement.classList.toggle('dark', dark);
    // Read at once: the palette would otherwise still be fading.
    for (const el of document.querySelectorAll<HTMLElement>('*')) el.style.transition = 'none';
  }, on);

describe('option controls', () => {
  it.each([{ theme: 'light' }, { theme: 'dark' }])('stand out from the control bar in the $theme palette', async ({ theme }) => {
    const { page } = await openList({ width: 1300, height: 900 });
    await setDark(page, theme === 'dark');
    const looks = await page.evaluate(() => {
      const look = (el: Element) => {
        const style = getComputedStyle(el);
        return { background: style.backgroundColor, border: style.borderTopColor, borderWidth: style.borderTopWidth };
      };
      const bar = document.querySelector('[data-testid=control-bar]')!;
      return {
        bar: look(bar).background,
        controls: [
          look(document.querySelector('[data-testid=quality] [role=combobox]')!),
          look(document.querySelector('[data-testid=format] [role=combobox]')!),
          look(document.querySelector('[data-testid=audio-only]')!),
        ],
      };
    });
    for (const control of looks.controls) {
      expect(control.background).not.toBe(looks.bar);
      expect(control.borderWidth).toBe('1px');
      expect(control.border).not.toBe(control.background);
      expect(control.border).not.toBe(looks.bar);
    }
  });

  it('form a full-width grid of three below 768 px', async () => {
    const { page } = await openList({ width: 720, height: 700 });
    const boxes = await page.evaluate(() => {
      const box = (selector: string) => {
        const rect = document.querySelector(selector)!.getBoundingClientRect();
        return { left: rect.left, right: rect.right, top: rect.top, width: rect.width };
      };
      const bar = document.querySelector('[data-testid=control-bar]')!;
      const padding = parseFloat(getComputedStyle(bar).paddingLeft);
      const outer = bar.getBoundingClientRect();
      return {
        left: outer.left + padding,
        right: outer.right - padding,
        controls: ['[data-testid=audio-only]', '[data-testid=quality]', '[data-testid=format]'].map(box),
        buttons: [...bar.querySelectorAll('button.select-button')].map((el) => el.getBoundingClientRect().width),
      };
    });
    const [first, , last] = boxes.controls;
    expect(first!.left).toBeCloseTo(boxes.left, 0);
    expect(last!.right).toBeCloseTo(boxes.right, 0);
    expect(new Set(boxes.controls.map((c) => Math.round(c.top))).size).toBe(1);
    expect(new Set(boxes.controls.map((c) => Math.round(c.width))).size).toBe(1);
    expect(new Set(boxes.buttons.map((w) => Math.round(w))).size).toBe(1);
    await shotVariants(page, 'download-list-small', [{ name: 'min', width: 720, height: 560 }]);
  });
});

describe('small windows', () => {
  it('keeps "立即下载" in view over a long list', async () => {
    const { page } = await openList({ width: 1300, height: 560 }, 500);
    await page.getByTestId('content').evaluate((el) => (el.scrollTop = 0));
    const start = page.getByTestId('start');
    const box = (await start.boundingBox())!;
    expect(box.y + box.height).toBeLessThanOrEqual(560);
    const hit = await page.evaluate(
      ([x, y]) => document.elementFromPoint(x!, y!)?.closest('[data-testid=start]') !== null,
      [box.x + box.width / 2, box.y + box.height / 2],
    );
    expect(hit).toBe(true);
    // And it rests at the card's end once the card's end is in view.
    await page.getByTestId('content').evaluate((el) => (el.scrollTop = el.scrollHeight));
    const bar = (await page.getByTestId('start-bar').boundingBox())!;
    const card = (await page.getByTestId('metadata-card').boundingBox())!;
    expect(Math.round(bar.y + bar.height)).toBe(Math.round(card.y + card.height - 1));
    await shotVariants(page, 'download-long-list-small', [{ name: 'short', width: 1300, height: 560 }]);
  });

  it('keeps status and actions of the history in view below 800 px', async () => {
    const { page } = await openPage(session, {
      path: '/history',
      width: 720,
      height: 560,
      script: startupAnswers({
        get_history: {
          ok: [
            historyItem(1, new Date(Date.now() - 60_000).toISOString()),
            historyItem(2, new Date(Date.now() - 3_600_000).toISOString(), { status: 'failed', format: 'mp3' }),
          ],
        },
      }),
    });
    await page.getByTestId('history-row').first().waitFor();
    const table = page.locator('table');
    const sideways = await page.locator('[data-sideways]').evaluate((el) => el.scrollWidth - el.clientWidth);
    expect(sideways).toBe(0);
    const card = (await page.locator('[data-sideways]').boundingBox())!;
    for (const heading of ['状态', '操作']) {
      const box = (await table.getByRole('columnheader', { name: heading }).boundingBox())!;
      expect(box.x + box.width).toBeLessThanOrEqual(card.x + card.width + 0.5);
    }
    for (const heading of ['日期', '格式']) expect(await table.getByRole('columnheader', { name: heading }).isVisible()).toBe(false);
    expect(await page.getByTestId('history-brief').nth(1).innerText()).toMatch(/前 · MP3$/);
    expect(await page.getByRole('button', { name: '删除记录' }).first().isVisible()).toBe(true);
    await shotVariants(page, 'history-small', [{ name: 'min', width: 720, height: 560 }]);
  });

  it('gives every screen the same content column', async () => {
    const { page } = await openPage(session, { script: startupAnswers() });
    const edges: number[] = [];
    for (const [link, heading] of [
      ['下载', '新建下载'],
      ['历史', '下载历史'],
      ['日志', '运行日志'],
      ['设置', '设置'],
    ] as const) {
      await page.getByRole('link', { name: link }).click();
      const box = (await page.getByRole('heading', { name: heading, exact: true }).boundingBox())!;
      edges.push(Math.round(box.x));
    }
    expect(new Set(edges).size).toBe(1);
  });
});

describe('the smallest window', () => {
  const boxOf = (page: Page, testId: string) => page.getByTestId(testId).first().boundingBox().then((box) => box!);

  it.each([
    { size: 'smallest', width: 720, height: 560 },
    { size: 'usual', width: 1300, height: 900 },
  ])('shows the first entries of a new list above the start bar in the $size window', async (size) => {
    const { page } = await openList(size, 50);
    await expect
      .poll(async () => {
        const [entry, bar] = [await boxOf(page, 'entry'), await boxOf(page, 'start-bar')];
        return entry.y >= 0 && entry.y + entry.height <= bar.y + 0.5;
      })
      .toBe(true);
  });

  it("keeps a video's picture small beside its title, and its options in view and uncovered", async () => {
    const { page } = await openPage(session, {
      width: 720,
      height: 560,
      script: startupAnswers({ fetch_metadata: { ok: video(1, { title: '一个标题相当长的视频，长到要折成两行才能放下' }) } }),
    });
    await page.getByLabel('链接').fill('https://a.example/watch?v=1');
    await page.getByRole('button', { name: '解析' }).click();
    await page.getByTestId('single').waitFor();
    const picture = await boxOf(page, 'thumbnail');
    const title = (await page.getByTestId('single').getByRole('heading').boundingBox())!;
    expect(picture.width).toBeLessThanOrEqual(256);
    expect(picture.width / picture.height).toBeCloseTo(16 / 9, 1);
    expect(title.x).toBeGreaterThanOrEqual(picture.x + picture.width);
    for (const option of ['audio-only', 'quality', 'format']) {
      const box = await boxOf(page, option);
      expect(box.y + box.height, option).toBeLessThanOrEqual(560);
      const hit = await page.evaluate(
        ([id, x, y]) => document.elementFromPoint(Number(x), Number(y))?.closest(`[data-testid=${id}]`) !== null,
        [option, box.x + box.width / 2, box.y + box.height / 2],
      );
      expect(hit, option).toBe(true);
    }
    // The start bar follows the card's last controls instead of lying over them.
    await page.getByTestId('content').evaluate((el) => (el.scrollTop = el.scrollHeight));
    const [clip, bar] = [await boxOf(page, 'clip'), await boxOf(page, 'start-bar')];
    expect(bar.y).toBeGreaterThanOrEqual(clip.y + clip.height);
    await page.getByTestId('content').evaluate((el) => (el.scrollTop = 0));
    await shotVariants(page, 'download-single-small', [{ name: 'min', width: 720, height: 560 }]);
  });
});

describe('tooltips', () => {
  it('are drawn by the page, at once for keyboard focus or after the pointer rests', async () => {
    const { page } = await openPage(session, { width: 720, height: 560, script: startupAnswers() });
    const tip = page.getByRole('tooltip');
    // From the address field back past the mode button to the sidebar's last link.
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('链接');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    await expect.poll(() => tip.textContent()).toBe('设置');

    const link = page.getByRole('link', { name: '历史' });
    await link.hover();
    await expect.poll(() => tip.textContent()).toBe('历史');
    expect(await link.getAttribute('aria-describedby')).toBe(await tip.getAttribute('id'));
    const [anchor, drawn] = [(await link.boundingBox())!, (await tip.boundingBox())!];
    expect(drawn.y).toBeGreaterThanOrEqual(anchor.y + anchor.height);
    expect(await tip.evaluate((el) => getComputedStyle(el).backgroundColor)).toMatch(/^rgb\(/);
    await page.mouse.move(400, 300);
    await expect.poll(() => tip.count()).toBe(0);
    expect(await link.getAttribute('aria-describedby')).toBeNull();

    // No native tooltip is left to open: those are windows of their own.
    for (const screen of ['下载', '历史', '订阅', '日志', '设置']) {
      await page.getByRole('link', { name: screen }).click();
      expect(await page.locator('[title]').count(), screen).toBe(0);
    }
  });
});
