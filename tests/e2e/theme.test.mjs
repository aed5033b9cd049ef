// The dark theme chosen on the Settings page darkens every screen and is still chosen after
// the application starts again with the same profile.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { byText, click, navigate, screenshot, screenshotSizes, startToMain, waitFor, withApp } from './harness.mjs';

const ctx = withApp({ start: false });

const isDark = (driver) => driver.executeScript("return document.documentElement.classList.contains('dark')");
const background = (driver) =>
  driver.executeScript('return getComputedStyle(document.body).backgroundColor');
const DARK_PAGE = 'rgb(9, 9, 11)';

test('dark on the Settings page turns every screen dark', async () => {
  ctx.app = await startToMain(ctx.env);
  const { driver } = ctx.app;
  await navigate(driver, '设置');
  await click(driver, byText('深色', 'button'));
  await waitFor(() => isDark(driver), 10000, 'the dark class');
  const screens = { 下载: 'download', 历史: 'history', 订阅: 'subscriptions', 日志: 'logs', 设置: 'settings' };
  for (const [screen, name] of Object.entries(screens)) {
    await navigate(driver, screen);
    // The palette fades in over 0.3 s.
    await waitFor(async () => (await background(driver)) === DARK_PAGE, 5000, `a dark ${screen}`);
    await screenshotSizes(driver, `theme-${name}`);
  }
  await ctx.app.quit();
  ctx.app = null;
});

test('the dark theme is still chosen after a restart', async () => {
  ctx.app = await startToMain(ctx.env);
  const { driver } = ctx.app;
  await waitFor(() => isDark(driver), 30000, 'the dark class after the restart');
  await navigate(driver, '设置');
  const chosen = await driver.findElement(byText('深色', 'button'));
  assert.equal(await chosen.getAttribute('aria-pressed'), 'true');
  await screenshot(driver, 'theme-after-restart');
});
