// A feed of three clips reads as a playlist: the list view shows all three with their
// durations, and two selected entries become two tasks that both finish.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { FEED_TITLES, bodyText, byLabel, byText, click, screenshot, screenshotSizes, waitFor, withApp } from './harness.mjs';

const ctx = withApp();

test('two of three playlist entries download', async () => {
  const { driver } = ctx.app;
  const field = await waitFor(async () => {
    for (const candidate of await driver.findElements(byLabel('链接'))) {
      if (await candidate.isDisplayed()) return candidate;
    }
    return null;
  }, 10000, 'the address field');
  await field.sendKeys(`${ctx.env.server.origin}/feed.xml`);
  await click(driver, byLabel('解析'));
  const boxes = await waitFor(async () => {
    const found = await driver.findElements(By.xpath("//*[@role='checkbox']"));
    return found.length === 3 ? found : null;
  }, 60000, 'three entries');
  const text = await bodyText(driver);
  assert.match(text, /3 个视频/);
  for (const title of FEED_TITLES) assert.ok(text.includes(title), title);
  assert.match(text, /0:02/);
  await boxes[1].click();
  assert.deepEqual(await Promise.all(boxes.map((box) => box.getAttribute('aria-checked'))), ['true', 'false', 'true']);
  await screenshotSizes(driver, 'playlist-list');

  await click(driver, byText('立即下载 (2)', 'button'));
  await waitFor(async () => {
    const rows = await driver.findElements(By.css('[data-testid="task-text"]'));
    const texts = await Promise.all(rows.map((row) => row.getText()));
    return texts.length === 2 && texts.every((t) => t === '已完成');
  }, 120000, 'both tasks to finish');
  const titles = await Promise.all(
    (await driver.findElements(By.xpath("//*[@data-testid='task']//span[@data-tip]"))).map((s) => s.getAttribute('data-tip')),
  );
  assert.deepEqual(titles, [FEED_TITLES[2], FEED_TITLES[0]]);
  assert.deepEqual(fs.readdirSync(ctx.env.profile.downloads).sort(), ['one.mp4', 'three.mp4']);
  await screenshot(driver, 'playlist-finished');
});
