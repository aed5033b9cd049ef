// A download paused, resumed and stopped from its row in the real window, and what the
// history makes of it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { byLabel, byText, click, navigate, screenshot, waitFor, waitText, withApp } from './harness.mjs';

const ctx = withApp();

const rowText = (driver) => driver.findElement(By.css('[data-testid="task-text"]')).getText();

async function waitRow(driver, wanted, what) {
  return waitFor(async () => {
    const text = await rowText(driver);
    return wanted(text) ? text : null;
  }, 60000, what);
}

test('pause keeps the part file, resume runs on, stop removes it and History says 已取消', async () => {
  const { driver } = ctx.app;
  // yt-dlp writes into the job's own folder inside Downloads.
  const partIn = () => {
    const downloads = ctx.env.profile.downloads;
    const work = fs.readdirSync(downloads).find((name) => name.startsWith('.vidlark-'));
    return work ? path.join(downloads, work, 'clip.mp4.part') : path.join(downloads, 'clip.mp4.part');
  };
  const field = await driver.findElement(By.xpath("//input[@aria-label='链接']"));
  await field.sendKeys(`${ctx.env.server.origin}/slow/clip.mp4`);
  await click(driver, byLabel('解析'));
  await click(driver, byText('立即下载', 'button'), 60000);
  const running = await waitRow(driver, (t) => /^\d+\.\d % · .+\/s/.test(t), 'the speed on the row');
  assert.match(running, /^\d+\.\d % · \d+(\.\d+)? [KMG]?i?B\/s( · 剩余 \d\d:\d\d)?$/);
  await screenshot(driver, 'control-running');

  await click(driver, byLabel('暂停 clip'));
  await waitRow(driver, (t) => t === '已暂停', '已暂停');
  const part = partIn();
  assert.ok(fs.existsSync(part), fs.readdirSync(ctx.env.profile.downloads).join(', '));
  await screenshot(driver, 'control-paused');

  await click(driver, byLabel('继续 clip'));
  await waitRow(driver, (t) => t.includes('%'), 'the download to run again');
  await click(driver, byLabel('停止 clip'));
  await waitRow(driver, (t) => t === '已取消', '已取消');
  await waitFor(() => !fs.existsSync(part), 10000, 'the part file to go');
  await screenshot(driver, 'control-cancelled');

  await navigate(driver, '历史');
  await waitText(driver, '下载历史');
  const badge = await waitFor(async () => {
    const found = await driver.findElements(By.xpath("//tbody//td//span[span][normalize-space()='已取消']"));
    return found[0] ?? null;
  }, 30000, 'the 已取消 badge');
  assert.equal(await badge.getCssValue('color'), 'rgb(75, 85, 99)');
  await screenshot(driver, 'control-history');
});
