// A feed followed from the 订阅 screen in the real window: added "from now on", checked by
// hand (nothing downloads while the feed has not grown), in both palettes.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { byLabel, byText, click, navigate, screenshotSizes, waitFor, waitText, withApp } from './harness.mjs';

const ctx = withApp();

const isDark = (driver) => driver.executeScript("return document.documentElement.classList.contains('dark')");

test('a feed followed from now on is listed, checked and downloads nothing until it grows', async () => {
  const { driver } = ctx.app;
  await navigate(driver, '订阅');
  await waitText(driver, '还没有订阅');
  await screenshotSizes(driver, 'subscriptions-empty');

  await click(driver, byText('添加订阅', 'button'));
  const url = await waitFor(() => driver.findElement(By.css('[data-testid="subscription-url"]')), 10000, 'the address field');
  await url.sendKeys(`${ctx.env.server.origin}/feed.xml`);
  await screenshotSizes(driver, 'subscriptions-form');
  await click(driver, By.css('[data-testid="subscription-save"]'));
  await waitFor(async () => (await driver.findElements(By.css('[data-testid="subscription"]'))).length === 1, 10000, 'the new row');

  await click(driver, byLabel('立即检查'));
  await waitText(driver, '上次没有发现新视频', 60000);
  await waitText(driver, '三个片段');
  assert.deepEqual(fs.readdirSync(ctx.env.profile.downloads), []);
  await screenshotSizes(driver, 'subscriptions-checked');

  await navigate(driver, '设置');
  await click(driver, byText('深色', 'button'));
  await waitFor(() => isDark(driver), 10000, 'the dark class');
  await navigate(driver, '订阅');
  await waitText(driver, '三个片段');
  await screenshotSizes(driver, 'subscriptions-checked-dark');
});
