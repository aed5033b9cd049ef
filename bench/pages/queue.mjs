// The Download page while a 1,000-job queue with a limit of 3 works through a fast stand-in,
// in Chromium with the pages' fake shell: every frame, three jobs end, three start and three
// report progress, as the backend's batched events would carry them. Prints the longest
// frame and the frame rate while the rows change state, with 1,000 rows listed.
// Prints figures only; never fails on a time.
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { loadFakeShell } from './fake-shell.mjs';
import { build, chromiumArgs, findChromium, serve } from './static.mjs';

const here = import.meta.dirname;
const ui = resolve(process.env.VIDLARK_UI_DIR ?? resolve(here, '../../ui'));
const { chromium } = createRequire(join(ui, 'package.json'))('playwright-core');

const JOBS = 1000;
const LIMIT = 3;
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);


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

const shell = await loadFakeShell(ui);
const script = shell.startupAnswers({
  fetch_metadata: { ok: playlist(JOBS) },
  start_download: Array.from({ length: JOBS }, (_, i) => ({ ok: `job-${i}` })),
});

async function runOnce(browser, origin) {
  const context = await browser.newContext({ viewport: { width: 1300, height: 900 } });
  await context.addInitScript(shell.installFakeBridge, script);
  const page = await context.newPage();
  await page.goto(origin + '/');
  await page.getByLabel('链接').fill('https://www.youtube.com/playlist?list=PL1');
  await page.getByRole('button', { name: '解析' }).click();
  await page.getByTestId('start').click();
  await page.waitForFunction(
    (n) => window.__VIDLARK_FAKE__.calls.filter((call) => call.command === 'start_download').length === n,
    JOBS,
    { timeout: 120000 },
  );
  return page.evaluate(
    ({ jobs, limit }) =>
      new Promise((done) => {
        const fake = window.__VIDLARK__ && window.__VIDLARK_FAKE__;
        const id = (n) => `job-${n}`;
        // Everything beyond the limit waits, as the backend reports it.
        fake.emitMany(
          'download-progress',
          Array.from({ length: jobs - limit }, (_, n) => ({ id: id(n + limit), progress: 0, speed: '-', status: 'queued' })),
        );
        let next = 0;
        const frames = [];
        const tick = (time) => {
          frames.push(time);
          const batch = [];
          for (let k = 0; k < limit && next + k < jobs; k++) {
            const n = next + k;
            batch.push({ id: id(n), progress: 0, speed: null, status: 'downloading' });
            batch.push({ id: id(n), progress: 57.1, speed: '2.99MiB/s', status: 'downloading', eta_seconds: 2, downloaded_bytes: 5990000, total_bytes: 10485760 });
            batch.push({ id: id(n), progress: 100, speed: '-', status: 'finished' });
          }
          fake.emitMany('download-progress', batch);
          next += limit;
          if (next < jobs) {
            requestAnimationFrame(tick);
            return;
          }
          requestAnimationFrame((last) => {
            frames.push(last);
            const gaps = frames.slice(1).map((t, i) => t - frames[i]);
            const sorted = [...gaps].sort((a, b) => a - b);
            done({
              longestMs: sorted.at(-1),
              p95Ms: sorted[Math.floor(sorted.length * 0.95)],
              fps: (frames.length - 1) / ((frames.at(-1) - frames[0]) / 1000),
              frames: frames.length,
              drawnRows: document.querySelectorAll('[data-testid=task]').length,
              shownFinished: [...document.querySelectorAll('[data-testid=task-text]')].every((el) => el.textContent.trim() === '已完成'),
            });
          });
        };
        requestAnimationFrame(tick);
      }),
    { jobs: JOBS, limit: LIMIT },
  ).finally(() => context.close());
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  const work = mkdtempSync(join(tmpdir(), 'vidlark-bench-queue-'));
  build(ui, work);
  const server = await serve(work);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({ executablePath: findChromium(), args: chromiumArgs() });
  const runs = [];
  try {
    for (let round = 0; round < ROUNDS; round++) runs.push(await runOnce(browser, origin));
  } finally {
    await browser.close();
    server.close();
    rmSync(work, { recursive: true, force: true });
  }
  console.log(`Download page, ${JOBS} rows, ${LIMIT} jobs ending and starting every frame, in Chromium 1300 x 900, ${ROUNDS} rounds`);
  console.log(
    `  longest frame median ${median(runs.map((r) => r.longestMs)).toFixed(0)} ms (${runs.map((r) => r.longestMs.toFixed(0)).join('/')}), ` +
      `95th percentile ${median(runs.map((r) => r.p95Ms)).toFixed(0)} ms, ` +
      `fps median ${median(runs.map((r) => r.fps)).toFixed(1)}, ` +
      `rows drawn ${runs.map((r) => r.drawnRows).join('/')} of ${JOBS}, every drawn row finished ${runs.every((r) => r.shownFinished)}`,
  );
}

await main();
