// Closing the main window while a download runs ends the application at once: nothing asks
// and nothing waits for the download.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';
import { By } from 'selenium-webdriver';
import {
  MAIN_TITLE, byLabel, byText, click, processAlive, screenshot, setUp, startToMain, waitFor, xWindowVisible,
} from './harness.mjs';

let env;
let app;
before(async () => {
  env = await setUp();
  app = await startToMain(env);
});
after(async () => {
  await app?.quit();
  await env?.tearDown();
});

test('closing the main window during a download ends the application', async () => {
  const { driver } = app;
  const field = await driver.findElement(By.xpath("//input[@aria-label='链接']"));
  await field.sendKeys(`${env.server.origin}/slow/clip.mp4`);
  await click(driver, byLabel('解析'));
  await click(driver, byText('立即下载', 'button'), 60000);
  // Running: the row shows yt-dlp's speed, not a final word.
  await waitFor(async () => {
    const text = await driver.findElement(By.css('[data-testid="task-text"]')).getText();
    return text !== '等待中...' && text !== '已完成' && text !== '失败' ? text : null;
  }, 60000, 'the download to run');
  await screenshot(driver, 'close-while-running');
  const pid = app.pid();
  assert.ok(pid && processAlive(pid));

  execFileSync(process.env.VIDLARK_CLOSE_WINDOW, [xWindowVisible(MAIN_TITLE).split('\n')[0]]);
  await waitFor(() => !processAlive(pid), 15000, 'the application to end');
});
