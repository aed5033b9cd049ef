// The four screens in the real window for a user whose system is English, the splash included,
// and the change to Chinese on Settings, which applies at once. WebKitGTK resolves fonts on
// its own, so the pictures are the check that English texts fit and a Chinese title in the
// English interface is drawn with Simplified Chinese forms.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import {
  byLabel, byText, click, navigate, screenshotSizes, splashTexts, waitFor, waitText, withApp,
} from './harness.mjs';

const ctx = withApp({ language: 'en_GB' });

const CHINESE = /[\u3400-\u9fff]/;

const lang = (driver) => driver.executeScript('return document.documentElement.lang');

test('an English system gets the English splash and Download page', async () => {
  const { driver } = ctx.app;
  assert.equal(await lang(driver), 'en');
  await waitText(driver, 'New download');
  const splash = await splashTexts(driver);
  // The shell tells the splash its language in the address: no text it showed was Chinese.
  assert.ok(splash.at(-1)?.includes('Ready'), `the splash said: ${splash.join(' | ')}`);
  assert.ok(!splash.some((text) => CHINESE.test(text)), `the splash said: ${splash.join(' | ')}`);
});

test('a list with a Chinese title, its options and tasks in English', async () => {
  const { driver } = ctx.app;
  const field = await driver.findElement(By.xpath("//input[@aria-label='Link']"));
  await field.sendKeys(`${ctx.env.server.origin}/feed.xml`);
  await click(driver, byLabel('Analyse'));
  await waitFor(() => driver.findElements(byText('三个片段')).then((found) => found.length > 0), 60000, 'the list');
  await waitText(driver, 'Select all');
  await screenshotSizes(driver, 'english-download-list');
  await click(driver, By.css('[data-testid=start]'));
  await waitFor(() => driver.findElements(byText('Finished')).then((found) => found.length === 3), 60000, 'three finished rows');
  await screenshotSizes(driver, 'english-download-finished');
});

test('History, Logs and Settings in English', async () => {
  const { driver } = ctx.app;
  await navigate(driver, 'History');
  await waitText(driver, 'Download history');
  await waitFor(() => driver.findElements(byText('Original')).then((found) => found.length > 0), 10000, 'the format named as on the rows');
  await screenshotSizes(driver, 'english-history');
  await navigate(driver, 'Logs');
  await waitText(driver, 'Log');
  await screenshotSizes(driver, 'english-logs');
  await navigate(driver, 'Settings');
  await waitText(driver, 'Helper tools');
  await screenshotSizes(driver, 'english-settings');
});

test('choosing 简体中文 on Settings speaks Chinese at once, and is kept', async () => {
  const { driver } = ctx.app;
  await click(driver, By.xpath("//button[normalize-space()='简体中文']"));
  await waitText(driver, '辅助工具');
  assert.equal(await lang(driver), 'zh-CN');
  await navigate(driver, '下载');
  await waitText(driver, '新建下载');
  // The rows started in English name their format in Chinese now.
  await waitFor(() => driver.findElements(byText('视频 · 原格式')).then((found) => found.length === 3), 10000, 'the rows in Chinese');
  await screenshotSizes(driver, 'english-then-chinese-download');
});
