import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openPage, shot, startSession, startupAnswers, waitForSubscription, type FakeDriver, type Session } from './harness';

let session: Session;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

const isDark = (page: import('playwright-core').Page) =>
  page.evaluate(() => document.documentElement.classList.contains('dark'));

describe('sidebar', () => {
  it.each([
    { name: 'narrow', width: 1000, labels: false, sidebarPx: 80, markCentred: true },
    { name: 'wide', width: 1100, labels: true, sidebarPx: 192, markCentred: false },
  ])('$name window', async ({ name, width, labels, sidebarPx, markCentred }) => {
    const { page } = await openPage(session, { width, script: startupAnswers() });
    const nav = page.getByRole('navigation');
    const navBox = (await nav.boundingBox())!;
    expect(navBox.width).toBe(sidebarPx);
    expect(await page.getByText('Vidlark', { exact: true }).isVisible()).toBe(labels);
    for (const label of ['下载', '历史', '订阅', '日志', '设置']) {
      expect(await nav.getByText(label, { exact: true }).isVisible()).toBe(labels);
    }
    const mark = (await page.getByTestId('mark').boundingBox())!;
    const centreOffset = Math.abs(mark.x + mark.width / 2 - (navBox.x + navBox.width / 2));
    expect(centreOffset < 1).toBe(markCentred);
    await shot(page, `sidebar-${name}`);
  });

  it.each([{ height: 560 }, { height: 1200 }])('keeps 日志 and 设置 at the bottom at $height px high', async ({ height }) => {
    const { page } = await openPage(session, { height, script: startupAnswers() });
    const nav = (await page.getByRole('navigation').boundingBox())!;
    const logs = (await page.getByRole('link', { name: '日志' }).boundingBox())!;
    const settings = (await page.getByRole('link', { name: '设置' }).boundingBox())!;
    const history = (await page.getByRole('link', { name: '历史' }).boundingBox())!;
    expect(nav.height).toBe(height);
    expect(nav.y + nav.height - (settings.y + settings.height)).toBeLessThanOrEqual(32);
    expect(settings.y).toBeGreaterThan(logs.y);
    expect(logs.y - (history.y + history.height)).toBeGreaterThan(height / 3);
  });

  it.each([
    { path: '/', active: '下载', heading: '新建下载' },
    { path: '/history', active: '历史', heading: '下载历史' },
    { path: '/logs', active: '日志', heading: '运行日志' },
    { path: '/settings', active: '设置', heading: '设置' },
  ])('tints only $active on $path', async ({ path, active, heading }) => {
    const { page } = await openPage(session, { path, script: startupAnswers() });
    await page.getByRole('heading', { name: heading }).waitFor();
    const current = await page.locator('nav a[aria-current="page"]').allTextContents();
    expect(current.map((text) => text.trim())).toEqual([active]);
  });

  it('switches screens without reloading the document', async () => {
    const { page } = await openPage(session, { script: startupAnswers() });
    await page.evaluate(() => ((window as unknown as { marker: number }).marker = 1));
    await page.getByRole('link', { name: '历史' }).click();
    await page.getByRole('heading', { name: '下载历史' }).waitFor();
    expect(new URL(page.url()).pathname).toBe('/history');
    expect(await page.evaluate(() => (window as unknown as { marker?: number }).marker)).toBe(1);
  });

  it('shows an empty content area on a path with no screen', async () => {
    const { page } = await openPage(session, { path: '/nowhere', script: startupAnswers() });
    await page.getByRole('navigation').waitFor();
    expect((await page.getByTestId('content').innerText()).trim()).toBe('');
    expect(await page.locator('nav a[aria-current="page"]').count()).toBe(0);
  });
});

describe('start-up', () => {
  it('draws light first and turns dark once get_settings answers with "dark"', async () => {
    const { page, fake } = await openPage(session, { script: startupAnswers({ get_settings: { hold: true } }) });
    await page.getByRole('heading', { name: '新建下载' }).waitFor();
    await page.waitForFunction(() => window.__VIDLARK_FAKE__!.held('get_settings') === 1);
    expect(await isDark(page)).toBe(false);
    await shot(page, 'home-light');
    await fake.release('get_settings', { ok: { download_path: '/d', theme: 'dark', last_updated: null } });
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
    await shot(page, 'home-dark');
  });

  it('follows the system colour scheme for theme "system"', async () => {
    const { page } = await openPage(session, {
      colorScheme: 'dark',
      script: startupAnswers({ get_settings: { ok: { download_path: '', theme: 'system', last_updated: null } } }),
    });
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForFunction(() => !document.documentElement.classList.contains('dark'));
  });

  it('runs every step in order and subscribes to its events although get_settings fails', async () => {
    const { page, fake } = await openPage(session, {
      colorScheme: 'dark',
      script: startupAnswers({ get_settings: { error: 'settings.json: expected value at line 1 column 1' } }),
    });
    await waitForSubscription(page, 'download-log');
    await expect.poll(() => startupCommands(fake)).toEqual([
      'get_settings',
      'init_ytdlp',
      'get_ytdlp_version',
      'get_quickjs_version',
      'get_ffmpeg_version',
      'list_jobs',
      // Once it listens to the log: which stored files were moved aside before it did.
      'get_set_aside_files',
      // Last: the followed feeds' checks queue into the jobs.
      'list_subscriptions',
    ]);
    expect(await fake.subscriptions()).toEqual({
      'download-progress': 1,
      'download-log': 1,
      'links-received': 1,
      'queue-emptied': 1,
      'settings-changed': 1,
      'show-screen': 1,
    });
    expect(await isDark(page)).toBe(false);
  });

  it('subscribes to its events when the tools are missing', async () => {
    const { page, fake } = await openPage(session, {
      script: startupAnswers({ init_ytdlp: { error: '下载 yt-dlp 失败' } }),
    });
    await waitForSubscription(page, 'download-log');
    await expect.poll(() => startupCommands(fake)).toEqual(['get_settings', 'init_ytdlp', 'list_jobs', 'get_set_aside_files', 'list_subscriptions']);
    expect(await fake.subscriptions()).toEqual({
      'download-progress': 1,
      'download-log': 1,
      'links-received': 1,
      'queue-emptied': 1,
      'settings-changed': 1,
      'show-screen': 1,
    });
  });
});

// The start-up's own calls; the Download page reads the clipboard beside them once shown, the
// window takes the addresses a later start handed over, and reads what follows the queue.
const BESIDE_STARTUP = new Set(['shell:read_clipboard', 'shell:take_received_links', 'get_after_queue']);
async function startupCommands(fake: FakeDriver): Promise<string[]> {
  return (await fake.commands()).filter((command) => !BESIDE_STARTUP.has(command));
}

describe('fonts', () => {
  // The faces the browser really draws a node's text with, most glyphs first.
  async function drawnFaces(page: import('playwright-core').Page, selector: string): Promise<string[]> {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument');
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
    const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
    return [...fonts].sort((a, b) => b.glyphCount - a.glyphCount).map((font) => font.familyName);
  }

  it('declares Chinese and puts Chinese and code faces ahead of the generic families', async () => {
    const { page } = await openPage(session, { path: '/settings', script: startupAnswers() });
    await page.getByTestId('tool-quickjs').getByText('已安装').waitFor();
    const style = await page.evaluate(() => {
      const family = (el: Element) => getComputedStyle(el).fontFamily.split(',').map((name) => name.trim().replace(/^"|"$/g, ''));
      return {
        lang: document.documentElement.lang,
        sans: family(document.body),
        mono: family(document.querySelector('[data-testid=tool-ytdlp] [data-testid=version]')!),
      };
    });
    expect(style.lang).toBe('zh-CN');
    // system-ui is the platform's own Chinese UI face where it has one (PingFang SC, Microsoft
    // YaHei UI); the named Chinese faces follow before the generic family.
    expect(style.sans.slice(0, 2)).toEqual(['system-ui', 'PingFang SC']);
    expect(style.sans.indexOf('Noto Sans CJK SC')).toBeLessThan(style.sans.indexOf('sans-serif'));
    expect(style.mono[0]).toBe('Cascadia Mono');
    expect(style.mono.indexOf('Noto Sans Mono CJK SC')).toBeLessThan(style.mono.indexOf('monospace'));

    // What is drawn on this Debian machine: Simplified Chinese forms, and a code face for
    // versions with the Chinese inside them in the matching monospaced CJK face.
    expect((await drawnFaces(page, 'h1'))[0]).toBe('Noto Sans CJK SC');
    expect(await drawnFaces(page, '[data-testid=tool-ytdlp] [data-testid=version]')).toEqual(['DejaVu Sans Mono']);
    expect((await drawnFaces(page, '[data-testid=tool-quickjs] [data-testid=version]'))[0]).toBe('Noto Sans Mono CJK SC');
  });
});
