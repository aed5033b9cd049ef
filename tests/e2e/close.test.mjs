// Closing the main window while a download runs asks once whether to stop it or keep it for
// the next start; kept, the next start lists it as interrupted.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import {
  MAIN_TITLE, byLabel, byText, click, processAlive, screenshot, startToMain, waitFor, withApp, xWindowVisible,
} from './harness.mjs';

const QUESTION = '关闭 Vidlark';

const ctx = withApp();

// The part file in the job's own folder inside Downloads.
function partFile(jobId) {
  return path.join(ctx.env.profile.downloads, `.vidlark-${jobId}`, 'clip.mp4.part');
}

function closeMainWindow() {
  execFileSync(process.env.VIDLARK_CLOSE_WINDOW, [xWindowVisible(MAIN_TITLE).split('\n')[0]]);
}

function answerQuestion(key) {
  const window = xWindowVisible(QUESTION).split('\n')[0];
  execFileSync('xdotool', ['windowactivate', '--sync', window, 'key', key]);
}

test('closing during a download asks, Escape keeps the window, Enter keeps the download for later', async () => {
  const { driver } = ctx.app;
  const field = await driver.findElement(By.xpath("//input[@aria-label='链接']"));
  await field.sendKeys(`${ctx.env.server.origin}/slow/clip.mp4`);
  await click(driver, byLabel('解析'));
  await click(driver, byText('立即下载', 'button'), 60000);
  // Running: the row shows yt-dlp's figures, not a fixed word, and has got somewhere.
  await waitFor(async () => {
    const text = await driver.findElement(By.css('[data-testid="task-text"]')).getText();
    return text.includes('%') && !text.startsWith('0.0 %') ? text : null;
  }, 60000, 'the download to run');
  const pid = ctx.app.pid();
  assert.ok(pid && processAlive(pid));
  // A row turns to per cent as the job starts; its part file comes with yt-dlp's first bytes.
  const jobsFile = path.join(ctx.env.profile.dataDir, 'jobs.json');
  const part = partFile(JSON.parse(fs.readFileSync(jobsFile, 'utf8'))[0].id);
  await waitFor(() => fs.existsSync(part), 30000, 'the part file');

  closeMainWindow();
  await waitFor(() => xWindowVisible(QUESTION), 15000, 'the question');
  await screenshot(driver, 'close-question', QUESTION);
  answerQuestion('Escape');
  await waitFor(() => !xWindowVisible(QUESTION), 15000, 'the question to go');
  // A search while the question's window goes can fail once; the main window stays.
  await waitFor(() => xWindowVisible(MAIN_TITLE), 15000, 'the main window to stay');
  assert.ok(processAlive(pid));

  closeMainWindow();
  await waitFor(() => xWindowVisible(QUESTION), 15000, 'the question again');
  answerQuestion('Return');
  await waitFor(() => !processAlive(pid), 15000, 'the application to end');
  const jobs = JSON.parse(fs.readFileSync(jobsFile, 'utf8'));
  assert.equal(jobs.length, 1);
  // How far it had got goes with it, for its row at the next start.
  assert.ok(jobs[0].progress > 0, JSON.stringify(jobs[0].progress));
  assert.equal(fs.existsSync(part), true);
  await ctx.app.quit();

  // The next start offers it again.
  ctx.app = await startToMain(ctx.env);
  const row = await waitFor(async () => {
    const rows = await ctx.app.driver.findElements(By.css('[data-testid="task"]'));
    return rows.length === 1 ? rows[0] : null;
  }, 30000, 'the interrupted row');
  const shown = `已中断 · ${jobs[0].progress.toFixed(1)} %`;
  await waitFor(async () => (await row.findElement(By.css('[data-testid="task-text"]')).getText()) === shown, 10000, shown);
  assert.equal((await row.findElements(By.css('[data-testid="task-resume"]'))).length, 1);
  await screenshot(ctx.app.driver, 'close-interrupted');
  await row.findElement(By.css('[data-testid="task-remove"]')).click();
  await waitFor(async () => (await ctx.app.driver.findElements(By.css('[data-testid="task"]'))).length === 0, 10000, 'the row to go');
  assert.equal(fs.existsSync(part), false);
});
