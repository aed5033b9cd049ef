// Hostile conditions of the data folder and the address field, in the real window: a history
// and a settings file that cannot be read are moved aside and said so on their pages and in
// the log, the next download is recorded, and an address that is no web page is refused.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import {
  bodyText, byLabel, byText, click, historyFile, navigate, screenshot, waitFor, waitText, withApp,
} from './harness.mjs';

const RANDOM_BYTES = Buffer.from([0x8b, 0x1f, 0xff, 0x00, 0x42, 0xc3, 0x28, 0x7b]);
const BAD_SETTINGS = '{"theme": 5}';

const ctx = withApp({
  async prepare(env) {
    fs.mkdirSync(env.profile.dataDir, { recursive: true });
    fs.writeFileSync(historyFile(env.profile), RANDOM_BYTES);
    fs.writeFileSync(path.join(env.profile.dataDir, 'settings.json'), BAD_SETTINGS);
  },
});

const movedAside = (name) =>
  fs.readdirSync(ctx.env.profile.dataDir).filter((file) => file.startsWith(`${name}.corrupt-`)).map((file) => path.join(ctx.env.profile.dataDir, file));

async function noticeText(driver) {
  const notice = await waitFor(async () => (await driver.findElements(By.css('[data-testid="page-notice"]')))[0], 10000, 'the notice');
  return notice.getText();
}

test('Settings says the defaults are used and where the old file went', async () => {
  const { driver } = ctx.app;
  await navigate(driver, '设置');
  const [copy] = movedAside('settings.json');
  assert.ok(copy, fs.readdirSync(ctx.env.profile.dataDir).join(', '));
  assert.equal(fs.readFileSync(copy, 'utf8'), BAD_SETTINGS);
  assert.match(await noticeText(driver), new RegExp(`设置文件无法读取，已改用默认设置，原文件已另存为 ${copy}`));
  await screenshot(driver, 'settings-set-aside');
});

test('History says where the unreadable file went and shows its empty state', async () => {
  const { driver } = ctx.app;
  await navigate(driver, '历史');
  await waitText(driver, '暂无下载');
  const [copy] = movedAside('history.json');
  assert.ok(copy);
  assert.deepEqual(fs.readFileSync(copy), RANDOM_BYTES);
  assert.match(await noticeText(driver), new RegExp(`历史记录文件无法读取，已另存为 ${copy}`));
  await screenshot(driver, 'history-set-aside');
});

test('an address that is no web page is refused before yt-dlp runs', async () => {
  const { driver } = ctx.app;
  await navigate(driver, '下载');
  const field = await waitFor(async () => {
    for (const candidate of await driver.findElements(byLabel('链接'))) if (await candidate.isDisplayed()) return candidate;
    return null;
  }, 10000, 'the address field');
  await field.sendKeys('file:///etc/passwd');
  await click(driver, byLabel('解析'));
  await waitText(driver, '无效的地址（只支持带主机名的 http:// 或 https:// 网址）：file:///etc/passwd');
  await screenshot(driver, 'address-refused');
  await field.clear();
});

test('the next download is recorded in a new history', async () => {
  const { driver } = ctx.app;
  const field = await waitFor(async () => {
    for (const candidate of await driver.findElements(byLabel('链接'))) if (await candidate.isDisplayed()) return candidate;
    return null;
  }, 10000, 'the address field');
  await field.clear();
  await field.sendKeys(`${ctx.env.server.origin}/media/clip.mp4`);
  await click(driver, byLabel('解析'));
  await waitFor(() => driver.findElements(byText('clip', 'h2')).then((found) => found.length > 0), 60000, 'the card');
  await click(driver, byText('立即下载', 'button'));
  await waitFor(
    async () => (await Promise.all((await driver.findElements(By.css('[data-testid="task-text"]'))).map((row) => row.getText()))).includes('已完成'),
    120000,
    'the download to finish',
  );
  const stored = JSON.parse(fs.readFileSync(historyFile(ctx.env.profile), 'utf8'));
  assert.equal(stored.length, 1);
  assert.equal(stored[0].status, 'success');
  await navigate(driver, '历史');
  await waitFor(async () => (await driver.findElements(By.css('[data-testid="history-row"]'))).length === 1, 30000, 'one row');
});

test('Logs names both files moved aside', async () => {
  const { driver } = ctx.app;
  await navigate(driver, '日志');
  await waitText(driver, '运行日志');
  const text = await bodyText(driver);
  assert.match(text, /设置文件无法读取，已改用默认设置，原文件已另存为 /);
  assert.match(text, /历史记录文件无法读取，已另存为 /);
  await screenshot(driver, 'logs-set-aside');
});
