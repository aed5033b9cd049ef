// With every tool in the tool folder the splash hands over to the Download page, and the
// Settings page reports what is installed.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import {
  bodyText, navigate, screenshot, splashTexts, startToMain, waitFor, waitText, withApp, xWindowVisible,
} from './harness.mjs';

const ctx = withApp({ start: false });

test('the splash reports ready and hands over to the Download page', async () => {
  ctx.app = await startToMain(ctx.env);
  const { driver } = ctx.app;
  assert.equal(xWindowVisible('Vidlark Loading'), '');
  const texts = await splashTexts(driver);
  assert.ok(texts.some((text) => text.includes('准备就绪')), `splash texts: ${texts.join(' | ')}`);
  await waitText(driver, '新建下载');
  const active = await driver.findElement(By.xpath("//a[@aria-current='page']"));
  assert.equal(await active.getAttribute('aria-label'), '下载');
  await screenshot(driver, 'start-download-page');
});

test('the Settings page shows the tool versions', async () => {
  const { driver } = ctx.app;
  await navigate(driver, '设置');
  const states = () => driver.executeScript("return [...document.querySelectorAll('[data-testid=version]')].map((line) => line.dataset.state)");
  await waitFor(async () => {
    const shown = await states();
    return shown.length === 3 && !shown.includes('checking');
  }, 30000, 'the version texts');
  const text = await bodyText(driver);
  const version = execFileSync('/usr/bin/yt-dlp', ['--version'], { encoding: 'utf8' }).trim();
  assert.match(text, new RegExp(`yt-dlp\\s+v${version.replaceAll('.', '\\.')}`));
  assert.match(text, /QuickJS\s+已安装/);
  assert.match(text, /FFmpeg\s+已安装/);
  await screenshot(driver, 'start-settings');
});
