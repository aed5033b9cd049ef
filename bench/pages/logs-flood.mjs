// Logs page under a flood: 5000 lines held, download-log events at a fixed rate with
// auto-scroll on, in Chromium with the pages' fake shell bridge. Prints frames per second, the longest
// frame and the events lost, for the page as built and for a build that draws every row.
// Prints figures only; never fails on a time.
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { loadFakeShell } from './fake-shell.mjs';
import { findChromium, serve } from './static.mjs';

const here = import.meta.dirname;
const ui = resolve(process.env.VIDLARK_UI_DIR ?? resolve(here, '../../ui'));
const requireFromUi = createRequire(join(ui, 'package.json'));
const { chromium } = requireFromUi('playwright-core');

const PRELOAD = 5000;
const RATE_PER_S = Number(process.env.BENCH_RATE ?? 2000);
const SECONDS = Number(process.env.BENCH_SECONDS ?? 10);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 2);

// The page build as ui/ configures it; `fullList` swaps the Logs page's virtual list for a
// list that draws every row. Bare imports of the swapped-in component resolve from ui/.
async function build(outDir, fullList) {
  const vite = await import(pathToFileURL(requireFromUi.resolve('vite')).href);
  const loaded = await vite.loadConfigFromFile({ command: 'build', mode: 'production' }, join(ui, 'vite.config.ts'), ui);
  const config = { ...loaded.config, root: ui, configFile: false, logLevel: 'warn' };
  config.build = { ...config.build, outDir, emptyOutDir: true };
  if (fullList) {
    config.resolve = {
      ...config.resolve,
      alias: [
        { find: '@/components/VirtualList.vue', replacement: join(here, 'FullList.vue') },
        { find: '@', replacement: join(ui, 'src') },
      ],
      dedupe: ['vue'],
    };
  }
  await vite.build(config);
}


const shell = await loadFakeShell(ui);

async function runOnce(browser, origin) {
  const context = await browser.newContext({ viewport: { width: 1300, height: 900 } });
  await context.addInitScript(shell.installFakeBridge, shell.startupAnswers());
  const page = await context.newPage();
  await page.goto(origin + '/logs');
  await page.waitForFunction(() => (window.__VIDLARK_FAKE__.subscriptions['download-log'] ?? 0) > 0);
  await page.evaluate((count) => {
    for (let i = 0; i < count; i++) window.__VIDLARK_FAKE__.emit('download-log', { id: 'preload', message: `[download] preload ${i}`, level: 'info' });
  }, PRELOAD);
  await page.waitForFunction(() => document.body.innerText.includes(`preload 4999`));

  const result = await page.evaluate(
    ({ rate, seconds }) =>
      new Promise((done) => {
        const total = rate * seconds;
        const frames = [];
        let sent = 0;
        let running = true;
        const start = performance.now();
        const frame = (t) => {
          frames.push(t);
          if (running) requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
        // Catch up to the due count on every tick, as a backend whose events queue up would.
        const tick = () => {
          const due = Math.min(total, Math.floor(((performance.now() - start) / 1000) * rate));
          for (; sent < due; sent++) {
            window.__VIDLARK_FAKE__.emit('download-log', { id: 'flood', message: `[download] flood ${sent}`, level: sent % 50 ? 'info' : 'error' });
          }
          if (sent < total) setTimeout(tick, 1);
          else {
            const elapsed = performance.now() - start;
            // Two more frames for the last batch to be drawn.
            requestAnimationFrame(() =>
              requestAnimationFrame(() => {
                running = false;
                const gaps = frames.slice(1).map((t, i) => t - frames[i]);
                const host = document.querySelector('#app');
                const lines = host.__vue_app__.config.globalProperties.$pinia._s.get('logs').logs;
                const expected = [];
                for (let k = Math.max(0, total - 5000); k < total; k++) expected.push(`[download] flood ${k}`);
                const tail = lines.slice(lines.length - expected.length).map((line) => line.message);
                let lost = 0;
                for (let k = 0; k < expected.length; k++) if (tail[k] !== expected[k]) lost++;
                const area = document.querySelector('[data-testid=log-area]');
                done({
                  sent,
                  elapsedMs: elapsed,
                  fps: (frames.length - 1) / ((frames.at(-1) - frames[0]) / 1000),
                  longestFrameMs: Math.max(...gaps),
                  framesOver50ms: gaps.filter((g) => g > 50).length,
                  lost,
                  held: lines.length,
                  atBottom: area.scrollTop + area.clientHeight >= area.scrollHeight - 20,
                  rows: document.querySelectorAll('[data-testid=log-row]').length,
                });
              }),
            );
          }
        };
        tick();
      }),
    { rate: RATE_PER_S, seconds: SECONDS },
  );
  await context.close();
  return result;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

async function main() {
  const work = mkdtempSync(join(tmpdir(), 'vidlark-bench-pages-'));
  const variants = [
    { name: 'virtual list', dir: join(work, 'virtual') },
    { name: 'every row drawn', dir: join(work, 'full'), fullList: true },
  ];
  for (const variant of variants) await build(variant.dir, variant.fullList);
  const servers = await Promise.all(variants.map((variant) => serve(variant.dir)));
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  const browser = await chromium.launch({ executablePath: findChromium(), args: root ? ['--no-sandbox'] : [] });
  const results = variants.map(() => []);
  try {
    // Alternate the two builds so that drift on the machine hits both alike.
    for (let round = 0; round < ROUNDS; round++) {
      for (const [i] of variants.entries()) {
        const { port } = servers[i].address();
        results[i].push(await runOnce(browser, `http://127.0.0.1:${port}`));
      }
    }
  } finally {
    await browser.close();
    servers.forEach((server) => server.close());
    rmSync(work, { recursive: true, force: true });
  }

  console.log(`Logs page: ${PRELOAD} lines held, ${RATE_PER_S} download-log events/s for ${SECONDS} s, auto-scroll on; ${ROUNDS} rounds`);
  for (const [i, variant] of variants.entries()) {
    const runs = results[i];
    const fps = runs.map((r) => r.fps);
    const longest = runs.map((r) => r.longestFrameMs);
    console.log(
      `${variant.name.padEnd(16)} fps median ${median(fps).toFixed(1)} (best ${Math.max(...fps).toFixed(1)}), ` +
        `longest frame median ${median(longest).toFixed(0)} ms (best ${Math.min(...longest).toFixed(0)} ms), ` +
        `frames over 50 ms ${runs.map((r) => r.framesOver50ms).join('/')}, ` +
        `events lost ${runs.map((r) => r.lost).join('/')}, lines held ${runs[0].held}, ` +
        `rows in the page ${runs[0].rows}, at bottom ${runs.every((r) => r.atBottom)}, ` +
        `flood took ${runs.map((r) => (r.elapsedMs / 1000).toFixed(1)).join('/')} s`,
    );
  }
  const [virtual, full] = results.map((runs) => median(runs.map((r) => r.fps)));
  console.log(`fps ratio virtual / every row: ${(virtual / full).toFixed(2)}`);
}

await main();
