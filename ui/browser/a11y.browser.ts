import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openPage, startSession, startupAnswers, waitForSubscription, type FakeDriver, type Session } from './harness';
import { historyItem, playlist, subscription, video } from './fixtures';
import type { FakeAnswer, FakeAnswers } from '../src/testing/fakeBridge';

// Every screen in every state the user can reach, in both palettes, checked by axe-core
// against WCAG 2.1 A and AA (colour contrast, names of controls and images, roles, labels)
// and for the edges of its fields.

let session: Session;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

interface AxeViolation {
  id: string;
  help: string;
  nodes: Array<{ target: string[]; failureSummary?: string }>;
}

async function violations(page: Page): Promise<string[]> {
  // The palette fades over 0.3 s and axe would read a blend.
  await page.addStyleTag({ content: '*, *::before, *::after { transition: none !important; animation: none !important; }' });
  await page.addScriptTag({ path: AXE });
  const found = await page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run(context: Document, options: object): Promise<{ violations: AxeViolation[] }> } }).axe;
    const result = await axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] } });
    return result.violations;
  });
  // An open select's list is modal, as a native one is: the page behind it is hidden from
  // assistive technology and the list keeps the focus (Tab stays in it, a press outside
  // closes it). The page's focusable controls are then hidden but out of reach, which is what
  // aria-hidden-focus guards against; the rule counts only while the focus is elsewhere.
  const listHasFocus = await page.evaluate(() => document.activeElement?.closest('[role=listbox]') != null);
  return found
    .filter((v) => !(listHasFocus && v.id === 'aria-hidden-focus'))
    .flatMap((v) => v.nodes.map((node) => `${v.id} at ${node.target.join(' ')}: ${node.failureSummary ?? v.help}`));
}

// axe-core leaves out the contrast of a control's edge (WCAG 1.4.11): every field's edge has
// at least 3:1 against what lies behind the field, and a refused one has a red edge.
function fieldEdges(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    type Rgba = [number, number, number, number];
    const parse = (text: string): Rgba => {
      const [r = 0, g = 0, b = 0, a = 1] = (text.match(/[\d.]+/g) ?? []).map(Number);
      return [r, g, b, a];
    };
    const over = (top: Rgba, below: Rgba): Rgba => {
      const mix = (i: number) => top[i]! * top[3] + below[i]! * (1 - top[3]);
      return [mix(0), mix(1), mix(2), 1];
    };
    // What shows behind an element: the fills of its ancestors, laid over one another.
    const behind = (el: Element): Rgba => {
      const fills: Rgba[] = [];
      for (let node = el.parentElement; node; node = node.parentElement) {
        const fill = parse(getComputedStyle(node).backgroundColor);
        if (fill[3] === 0) continue;
        fills.push(fill);
        if (fill[3] === 1) break;
      }
      return fills.reduceRight<Rgba>((below, top) => over(top, below), [255, 255, 255, 1]);
    };
    const luminance = ([r, g, b]: Rgba) => {
      const channel = (c: number) => ((c /= 255) <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
      return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    };
    const ratio = (a: Rgba, b: Rgba) => {
      const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
      return (light! + 0.05) / (dark! + 0.05);
    };
    const fields = document.querySelectorAll('input:not([type=checkbox]):not([type=radio]):not([type=hidden]), textarea, [role=combobox]');
    const found: string[] = [];
    for (const field of fields) {
      if (!field.getClientRects().length) continue;
      const name = field.getAttribute('aria-label') ?? field.id ?? field.outerHTML.slice(0, 60);
      const style = getComputedStyle(field);
      const back = behind(field);
      const edge = over(parse(style.borderTopColor), back);
      if (parseFloat(style.borderTopWidth) < 1) found.push(`${name}: no edge`);
      else if (ratio(edge, back) < 3) found.push(`${name}: edge ${ratio(edge, back).toFixed(2)}:1`);
      if (field.getAttribute('aria-invalid') === 'true' && style.borderTopColor !== 'rgb(239, 68, 68)')
        found.push(`${name}: refused without a red edge`);
    }
    return found;
  });
}

type Act = (page: Page, fake: FakeDriver) => Promise<void>;

interface Screen {
  name: string;
  path?: string;
  width?: number;
  answers?: FakeAnswers;
  act?: Act;
}

const analyse =
  (address: string, ready = 'metadata-card'): Act =>
  async (page) => {
    await page.getByLabel('链接').fill(address);
    await page.getByRole('button', { name: '解析' }).click();
    await page.getByTestId(ready).waitFor();
  };

const then =
  (...acts: Act[]): Act =>
  async (page, fake) => {
    for (const act of acts) await act(page, fake);
  };

const LIST = 'https://www.youtube.com/playlist?list=PL1';

/** The Settings page after "更新" on one tool row, once the message box says `message`. */
function updating(state: string, tool: 'ytdlp' | 'quickjs' | 'ffmpeg', answer: FakeAnswer, message: string): Screen {
  return {
    name: `settings, update ${state}`,
    path: '/settings',
    answers: { [`update_${tool}`]: answer },
    act: async (page) => {
      await page.getByTestId(`tool-${tool}`).getByRole('button', { name: '更新' }).click();
      await page.getByTestId('update-message').getByText(message).waitFor();
    },
  };
}

const screens: Screen[] = [
  { name: 'download, empty' },
  { name: 'download, narrow window', width: 900 },
  {
    name: 'download, analysing',
    answers: { fetch_metadata: { hold: true } },
    act: analyse('https://a.example/watch?v=1', 'analysing'),
  },
  {
    name: 'download, analysis failed',
    answers: { fetch_metadata: { error: 'ERROR: [generic] Unsupported URL' } },
    act: analyse('https://a.example/watch?v=1', 'error'),
  },
  {
    name: 'download, mix address with its switch',
    act: async (page) => {
      await page.getByLabel('链接').fill('https://www.youtube.com/watch?v=a&list=RDa');
      await page.getByRole('switch', { name: '解析播放列表 (前20项)' }).waitFor();
    },
  },
  { name: 'download, batch input', act: async (page) => page.getByRole('button', { name: '批量输入模式' }).click() },
  {
    name: 'download, single video with audio only',
    answers: { fetch_metadata: { ok: video(1, { title: '单个视频', uploader: '某频道' }) } },
    act: then(analyse('https://a.example/watch?v=1'), async (page) => page.getByRole('switch', { name: '仅音频' }).click()),
  },
  {
    name: 'download, a video with its sizes, subtitles chosen and a bad clip',
    answers: {
      fetch_metadata: {
        ok: video(1, {
          subtitles: ['en', 'ja'],
          formats: { video: [{ height: 1080, size: 245 * 1024 * 1024, codec: 'vp9' }], audio: null },
        }),
      },
    },
    act: then(analyse('https://a.example/watch?v=1'), async (page) => {
      await page.getByTestId('subtitle-mode').getByRole('combobox').click();
      await page.getByRole('option', { name: '嵌入视频' }).click();
      await page.getByRole('switch', { name: '自动生成的字幕' }).click();
      await page.getByLabel('片段开始').fill('2:00');
      await page.getByLabel('片段结束').fill('1:00');
      await page.getByTestId('clip-problem').waitFor();
      await page.getByTestId('subtitle-languages').getByRole('combobox').click();
      await page.getByRole('listbox', { name: '字幕语言' }).waitFor();
    }),
  },
  {
    name: 'download, list with some entries chosen',
    answers: { fetch_metadata: { ok: playlist(6) } },
    act: then(analyse(LIST), async (page) => {
      await page.getByRole('checkbox').nth(1).click();
      await page.getByRole('checkbox').nth(3).click();
    }),
  },
  {
    name: 'download, dropdown open',
    answers: { fetch_metadata: { ok: playlist(3) } },
    act: then(analyse(LIST), async (page) => {
      await page.getByTestId('format').getByRole('combobox').click();
      await page.getByRole('listbox').waitFor();
    }),
  },
  {
    name: 'download, start refused beside its button',
    answers: { fetch_metadata: { ok: playlist(2) }, start_download: { error: 'Failed to start' } },
    act: then(analyse(LIST), async (page) => {
      await page.getByTestId('start').click();
      await page.getByTestId('start-error').waitFor();
    }),
  },
  {
    name: 'download, tasks in every state',
    answers: {
      fetch_metadata: { ok: playlist(8) },
      start_download: [1, 2, 3, 4, 5, 6, 7, 8].map((n) => ({ ok: `j${n}` })),
    },
    act: then(analyse(LIST), async (page, fake) => {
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
      await page.getByText('42.5 % · 2.99 MiB/s · 剩余 00:02').waitFor();
    }),
  },
  { name: 'history, empty', path: '/history' },
  {
    name: 'history, finished and failed downloads',
    path: '/history',
    answers: {
      get_history: {
        ok: [
          historyItem(1, new Date(Date.now() - 60_000).toISOString()),
          historyItem(2, new Date(Date.now() - 7_200_000).toISOString(), { status: 'failed', format: 'mp3' }),
        ],
      },
    },
    act: async (page) => page.getByTestId('history-row').nth(1).waitFor(),
  },
  { name: 'subscriptions, empty', path: '/subscriptions' },
  {
    name: 'subscriptions, one found videos and one failed',
    path: '/subscriptions',
    answers: {
      list_subscriptions: {
        ok: [
          subscription({ last_found: 2, total_found: 5, seen_count: 12 }),
          subscription({
            id: 's2',
            paused: true,
            last_outcome: 'failed',
            last_error: 'ERROR: HTTP Error 404: Not Found',
            last_found: 2,
            total_found: 5,
            seen_count: 12,
          }),
        ],
      },
    },
    act: async (page) => page.getByTestId('subscription').nth(1).waitFor(),
  },
  {
    name: 'subscriptions, the form',
    path: '/subscriptions',
    act: async (page) => {
      await page.getByTestId('subscription-add').click();
      await page.getByTestId('subscription-filters').locator('summary').click();
    },
  },
  { name: 'logs, empty', path: '/logs' },
  {
    name: 'logs, lines scrolled up',
    path: '/logs',
    act: async (page, fake) => {
      await waitForSubscription(page, 'download-log');
      await fake.emitMany(
        'download-log',
        Array.from({ length: 200 }, (_, n) => ({ id: 'Analysis', message: `${n % 5 ? '[download]' : 'ERROR:'} line ${n}`, level: n % 5 ? 'info' : 'error' })),
      );
      await page.getByText('[download] line 199').waitFor();
      await page.getByTestId('log-area').evaluate((el) => (el.scrollTop = 0));
      await page.getByRole('button', { name: '恢复自动滚动' }).waitFor();
    },
  },
  {
    name: 'settings, checking the tools',
    path: '/settings',
    answers: { init_ytdlp: { hold: true } },
  },
  {
    name: 'settings, tools installed',
    path: '/settings',
    act: async (page) => page.getByTestId('tool-quickjs').getByText('已安装').waitFor(),
  },
  {
    name: 'settings, check failed',
    path: '/settings',
    answers: { init_ytdlp: { error: 'no tools' } },
    act: async (page) => page.getByTestId('tool-quickjs').locator('[data-testid=version][data-state=failed]').waitFor(),
  },
  {
    name: "settings, yt-dlp's settings chosen, a speed limit refused",
    path: '/settings',
    answers: { save_settings: [{ ok: null }, { ok: null }, { ok: null }, { error: '限速无效：应为大于 0 的数字' }] },
    act: async (page) => {
      await page.getByRole('button', { name: '从浏览器读取' }).click();
      await page.getByTestId('cookie-browser').waitFor();
      await page.getByRole('button', { name: '标记为章节' }).click();
      await page.getByRole('button', { name: '开场动画' }).click();
      await page.getByTestId('rate-limit').fill('fast');
      await page.getByTestId('rate-limit').blur();
      await page.getByTestId('network').getByRole('alert').waitFor();
    },
  },
  {
    name: 'settings, a cookies file chosen, a template refused',
    path: '/settings',
    answers: {
      'shell:pick_file': { ok: '/home/user/.config/cookies.txt' },
      save_settings: [{ ok: null }, { error: '文件名模板只能在下载文件夹之内' }],
    },
    act: async (page) => {
      await page.getByRole('button', { name: 'Cookie 文件' }).click();
      await page.getByTestId('cookie-file').waitFor();
      await page.getByTestId('filename-template').fill('../%(title)s.%(ext)s');
      await page.getByTestId('filename-template').blur();
      await page.getByTestId('file-names').getByRole('alert').waitFor();
    },
  },
  updating('running', 'ffmpeg', { hold: true }, '正在更新 FFmpeg…'),
  updating('done', 'ytdlp', { ok: 'yt-dlp 已是最新版本' }, 'yt-dlp 已是最新版本'),
  updating('failed', 'quickjs', { error: 'HTTP 404' }, 'QuickJS 错误：HTTP 404'),
];

const heading: Record<string, string> = {
  '/': '新建下载',
  '/history': '下载历史',
  '/subscriptions': '订阅',
  '/logs': '运行日志',
  '/settings': '设置',
};

describe('accessibility', () => {
  describe.each([{ theme: 'light' }, { theme: 'dark' }])('$theme palette', ({ theme }) => {
    it.each(screens)('$name', async ({ path = '/', width, answers = {}, act }) => {
      const { page, fake } = await openPage(session, {
        path,
        width,
        script: startupAnswers({
          get_settings: { ok: { download_path: '/home/user/Downloads', theme, last_updated: null } },
          ...answers,
        }),
      });
      await page.getByRole('heading', { name: heading[path], exact: true }).waitFor();
      await expect.poll(() => page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(theme === 'dark');
      await act?.(page, fake);
      expect(await violations(page)).toEqual([]);
      expect(await fieldEdges(page)).toEqual([]);
    });
  });
});

// The splash page in each of its states, with the system in either palette (it stays light).
describe('splash accessibility', () => {
  const cause = 'Failed to download binaries: request for https://release.invalid/yt-dlp failed: Could not resolve host: release.invalid';
  const states: Array<{ name: string; answers: FakeAnswers; act: Act }> = [
    { name: 'checking', answers: { init_ytdlp: { hold: true } }, act: async (page) => page.getByTestId('splash-spinner').waitFor() },
    {
      name: 'downloading',
      answers: { init_ytdlp: { hold: true } },
      act: async (page, fake) => {
        await page.waitForFunction(() => window.__VIDLARK_FAKE__!.held('init_ytdlp') === 1);
        await fake.emit('tool-install-progress', { tool: 'ffmpeg', received: 45, total: 100 });
        await page.getByTestId('splash-download-bar').waitFor();
      },
    },
    { name: 'ready', answers: { init_ytdlp: { ok: true }, close_splash: { hold: true } }, act: async (page) => page.getByTestId('splash-ready').waitFor() },
    { name: 'failed', answers: { init_ytdlp: { error: cause } }, act: async (page) => page.getByTestId('splash-cause').waitFor() },
  ];
  describe.each([{ scheme: 'light' as const }, { scheme: 'dark' as const }])('$scheme system', ({ scheme }) => {
    it.each(states)('$name', async ({ answers, act }) => {
      const { page, fake } = await openPage(session, { path: '/splashscreen.html', width: 400, height: 300, colorScheme: scheme, script: { answers } });
      await act(page, fake);
      expect(await violations(page)).toEqual([]);
    });
  });
});

// The same checks in English, whose longer words could crowd a control or its name out: the
// screens with the most controls and states, each in both palettes, and the failed splash.
describe('accessibility in English', () => {
  const english: Screen[] = [
    { name: 'download, empty' },
    {
      name: 'download, tasks in every state',
      answers: { fetch_metadata: { ok: playlist(4) }, start_download: [1, 2, 3, 4].map((n) => ({ ok: `j${n}` })) },
      act: async (page, fake) => {
        await page.getByLabel('Link').fill(LIST);
        await page.getByRole('button', { name: 'Analyse' }).click();
        await page.getByTestId('start').click();
        await page.getByTestId('task').nth(3).waitFor();
        await waitForSubscription(page, 'download-progress');
        await fake.emitMany('download-progress', [
          { id: 'j1', progress: 100, speed: '-', status: 'finished' },
          { id: 'j2', progress: 0, speed: '-', status: 'error' },
          { id: 'j3', progress: 42.5, speed: '2.99MiB/s', status: 'downloading', eta_seconds: 2 },
          { id: 'j4', progress: 30, speed: '-', status: 'paused' },
        ]);
        await page.getByText('42.5 % · 2.99 MiB/s · 00:02 left').waitFor();
      },
    },
    {
      name: 'history, finished and failed downloads',
      path: '/history',
      answers: { get_history: { ok: [historyItem(1, new Date().toISOString()), historyItem(2, new Date().toISOString(), { status: 'failed' })] } },
      act: async (page) => page.getByTestId('history-row').nth(1).waitFor(),
    },
    { name: 'logs, empty', path: '/logs' },
    {
      name: 'settings, a speed limit refused',
      path: '/settings',
      answers: { save_settings: [{ ok: null }, { error: 'The speed limit is not valid' }] },
      act: async (page) => {
        await page.getByRole('button', { name: 'From a browser' }).click();
        await page.getByTestId('rate-limit').fill('fast');
        await page.getByTestId('rate-limit').blur();
        await page.getByTestId('network').getByRole('alert').waitFor();
      },
    },
  ];
  const headingOf: Record<string, string> = { '/': 'New download', '/history': 'Download history', '/logs': 'Log', '/settings': 'Settings' };
  describe.each([{ theme: 'light' }, { theme: 'dark' }])('$theme palette', ({ theme }) => {
    it.each(english)('$name', async ({ path = '/', answers = {}, act }) => {
      const { page, fake } = await openPage(session, {
        path,
        locale: 'en-US',
        script: startupAnswers({ get_settings: { ok: { download_path: '/home/user/Downloads', theme, last_updated: null } }, ...answers }),
      });
      await page.getByRole('heading', { name: headingOf[path], exact: true }).waitFor();
      await act?.(page, fake);
      expect(await violations(page)).toEqual([]);
      expect(await fieldEdges(page)).toEqual([]);
    });
  });

  it('the failed splash', async () => {
    const { page } = await openPage(session, {
      path: '/splashscreen.html',
      width: 400,
      height: 300,
      locale: 'en-US',
      script: { answers: { init_ytdlp: { error: 'Could not resolve host: release.invalid' } } },
    });
    await page.getByText('Start-up error: The download server cannot be reached: check the network connection').waitFor();
    expect(await page.getByRole('button', { name: 'Retry' }).count()).toBe(1);
    expect(await violations(page)).toEqual([]);
  });
});
