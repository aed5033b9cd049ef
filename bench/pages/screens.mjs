// The Download and History pages with long lists, in Chromium with a fake shell bridge:
// time from the fetch_metadata answer to the first painted list (1,000 and 10,000 entries),
// frames per second and the longest frame while scrolling the 10,000-entry list from top to
// bottom, and time from the get_history answer to the first painted History table with
// 10,000 entries, with the pages' fake shell bridge. Prints figures only; never fails on a time.
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { loadFakeShell } from './fake-shell.mjs';
import { build, findChromium, serve } from './static.mjs';

const here = import.meta.dirname;
const ui = resolve(process.env.VIDLARK_UI_DIR ?? resolve(here, '../../ui'));
const { chromium } = createRequire(join(ui, 'package.json'))('playwright-core');

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);
const SCROLL_STEP_PX = Number(process.env.BENCH_SCROLL_STEP ?? 800);



// The pages' fake shell, with fetch_metadata and get_history held until the benchmark
// answers them, so that the clock starts at the answer.
const shell = await loadFakeShell(ui);
const script = shell.startupAnswers({ fetch_metadata: { hold: true }, get_history: { hold: true } });

function benchHooks() {
  // Resolves at the first frame painted after `selector` appears, measured from the answer.
  const afterPaint = (selector, answeredAt) =>
    new Promise((done) => {
      const check = () => {
        if (!document.querySelector(selector)) return false;
        observer.disconnect();
        // The second frame callback runs after the frame that showed the rows was painted.
        requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - answeredAt)));
        return true;
      };
      const observer = new MutationObserver(check);
      observer.observe(document.body, { childList: true, subtree: true });
      check();
    });
  window.__bench = {
    waiting: (command) => window.__VIDLARK_FAKE__.held(command) > 0,
    answer: (command, value, selector) => {
      const painted = afterPaint(selector, performance.now());
      window.__VIDLARK_FAKE__.release(command, { ok: value });
      return painted;
    },
  };
}

function playlist(count) {
  return {
    id: 'PL1',
    title: `播放列表 ${count}`,
    entries: Array.from({ length: count }, (_, i) => ({
      id: `vid${i}`,
      title: `视频 ${i + 1} —— 一个相当长的标题，足以在一行里被截断并带上省略号`,
      thumbnail: '',
      duration: 30 + i,
      uploader: `频道 ${i % 13}`,
      url: `https://www.youtube.com/watch?v=vid${i}`,
    })),
  };
}

function history(count) {
  const base = Date.parse('2025-01-01T00:00:00Z');
  return Array.from({ length: count }, (_, i) => ({
    id: `h${i}`,
    title: `历史视频 ${i}`,
    thumbnail: '',
    url: `https://www.youtube.com/watch?v=h${i}`,
    output_path: '/home/user/Downloads',
    timestamp: new Date(base + ((i * 7919) % count) * 60_000).toISOString(),
    status: i % 5 ? 'success' : 'error',
    format: 'mp4',
  }));
}

async function openPage(browser, origin, path) {
  const context = await browser.newContext({ viewport: { width: 1300, height: 900 } });
  await context.addInitScript(shell.installFakeBridge, script);
  await context.addInitScript(benchHooks);
  const page = await context.newPage();
  await page.goto(origin + path);
  return { context, page };
}

async function analyse(browser, origin, count, scroll) {
  const { context, page } = await openPage(browser, origin, '/');
  await page.getByLabel('链接').fill('https://www.youtube.com/playlist?list=PL1');
  await page.getByRole('button', { name: '解析' }).click();
  await page.waitForFunction(() => window.__bench.waiting('fetch_metadata'));
  const record = playlist(count);
  const firstPaintMs = await page.evaluate(
    (value) => window.__bench.answer('fetch_metadata', value, '[data-testid=entry]'),
    record,
  );
  let scrolling;
  if (scroll) {
    scrolling = await page.evaluate(
      (step) =>
        new Promise((done) => {
          const area = document.querySelector('[data-testid=entries]');
          const frames = [];
          const frame = (t) => {
            frames.push(t);
            if (area.scrollTop + area.clientHeight < area.scrollHeight - 1) {
              area.scrollTop += step;
              requestAnimationFrame(frame);
            } else {
              const gaps = frames.slice(1).map((time, i) => time - frames[i]);
              done({
                fps: (frames.length - 1) / ((frames.at(-1) - frames[0]) / 1000),
                longestFrameMs: Math.max(...gaps),
                framesOver50ms: gaps.filter((gap) => gap > 50).length,
                frames: frames.length,
                lastShown: document.querySelector('[data-entry="9999"]') !== null,
              });
            }
          };
          requestAnimationFrame(frame);
        }),
      SCROLL_STEP_PX,
    );
  }
  await context.close();
  return { firstPaintMs, scrolling };
}

async function openHistory(browser, origin, count) {
  const { context, page } = await openPage(browser, origin, '/history');
  await page.waitForFunction(() => window.__bench.waiting('get_history'));
  const firstPaintMs = await page.evaluate(
    (items) => window.__bench.answer('get_history', items, '[data-testid=history-row]'),
    history(count),
  );
  const rows = await page.locator('[data-testid=history-row]').count();
  await context.close();
  return { firstPaintMs, rows };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (values) => `median ${median(values).toFixed(0)} ms (${values.map((v) => v.toFixed(0)).join('/')})`;

async function main() {
  const work = mkdtempSync(join(tmpdir(), 'vidlark-bench-screens-'));
  build(ui, work);
  const server = await serve(work);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  const browser = await chromium.launch({ executablePath: findChromium(), args: root ? ['--no-sandbox'] : [] });
  const small = [];
  const large = [];
  const scrolls = [];
  const histories = [];
  try {
    for (let round = 0; round < ROUNDS; round++) {
      small.push((await analyse(browser, origin, 1_000, false)).firstPaintMs);
      const big = await analyse(browser, origin, 10_000, true);
      large.push(big.firstPaintMs);
      scrolls.push(big.scrolling);
      histories.push(await openHistory(browser, origin, 10_000));
    }
  } finally {
    await browser.close();
    server.close();
    rmSync(work, { recursive: true, force: true });
  }
  console.log(`Download and History pages in Chromium, 1300 x 900, ${ROUNDS} rounds`);
  console.log(`fetch_metadata answer -> first painted list,  1,000 entries: ${ms(small)}`);
  console.log(`fetch_metadata answer -> first painted list, 10,000 entries: ${ms(large)}`);
  console.log(
    `scrolling 10,000 entries top to bottom, ${SCROLL_STEP_PX} px a frame: ` +
      `fps median ${median(scrolls.map((s) => s.fps)).toFixed(1)}, ` +
      `longest frame median ${median(scrolls.map((s) => s.longestFrameMs)).toFixed(0)} ms ` +
      `(${scrolls.map((s) => s.longestFrameMs.toFixed(0)).join('/')}), ` +
      `frames over 50 ms ${scrolls.map((s) => s.framesOver50ms).join('/')} of ${scrolls[0].frames}, ` +
      `last entry shown ${scrolls.every((s) => s.lastShown)}`,
  );
  console.log(
    `get_history answer -> first painted History table, 10,000 entries: ${ms(histories.map((h) => h.firstPaintMs))}, ` +
      `rows in the page ${histories[0].rows}`,
  );
}

await main();
