// The application's main use with Debian's yt-dlp and ffmpeg against a local server: a video,
// an audio-only download, a download that fails, and what History and Logs make of them.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import {
  bodyText, byLabel, byText, chooseOption, click, installFakeOpener, motionless, navigate, screenshot, screenshotSizes,
  waitFor, waitText, withApp,
} from './harness.mjs';

let opened;
const ctx = withApp({
  async prepare(env) {
    opened = installFakeOpener(env.profile);
  },
});

async function analyse(driver, address) {
  const field = await waitFor(async () => {
    for (const candidate of await driver.findElements(byLabel('链接'))) {
      if (await candidate.isDisplayed()) return candidate;
    }
    return null;
  }, 10000, 'the address field');
  await field.clear();
  await field.sendKeys(address);
  await click(driver, byLabel('解析'));
  return field;
}

async function finishedTasks(driver, text) {
  const rows = await driver.findElements(By.css('[data-testid="task-text"]'));
  const texts = await Promise.all(rows.map((row) => row.getText()));
  return texts.filter((t) => t === text).length;
}

async function cssOf(element, property) {
  return element.getCssValue(property);
}

test('a video at 720p as MP4 lands in Downloads and finishes over a full green bar', async () => {
  const { driver } = ctx.app;
  await analyse(driver, `${ctx.env.server.origin}/media/clip.mp4`);
  await waitFor(() => driver.findElements(byText('clip', 'h2')).then((found) => found.length > 0), 60000, 'the card');
  await chooseOption(driver, '最佳画质', '720p');
  await chooseOption(driver, '原格式', 'MP4');
  await click(driver, byText('立即下载', 'button'));
  await waitFor(() => finishedTasks(driver, '已完成').then((n) => n === 1), 120000, 'the task to finish');
  const bar = await driver.findElement(By.css('[data-testid="task-bar"]'));
  assert.equal(await bar.getAttribute('style'), 'width: 100%;');
  assert.equal(await cssOf(bar, 'background-color'), 'rgb(34, 197, 94)');
  assert.ok(fs.existsSync(path.join(ctx.env.profile.downloads, 'clip.mp4')), fs.readdirSync(ctx.env.profile.downloads).join(', '));
  // The bar grows with a transition; the picture shows where it ends.
  await motionless(driver);
  const picture = await screenshot(driver, 'download-finished');
  if (process.env.VIDLARK_DOCS) {
    fs.mkdirSync(process.env.VIDLARK_DOCS, { recursive: true });
    fs.copyFileSync(picture, path.join(process.env.VIDLARK_DOCS, 'main-window.png'));
  }
});

test('audio only as MP3 gives an mp3 file', async () => {
  const { driver } = ctx.app;
  await analyse(driver, `${ctx.env.server.origin}/media/clip.mp4`);
  await click(driver, By.xpath("//*[@role='switch'][@aria-label='仅音频']"), 60000);
  await chooseOption(driver, '原格式', 'MP3');
  await click(driver, byText('立即下载', 'button'));
  await waitFor(() => finishedTasks(driver, '已完成').then((n) => n === 2), 120000, 'the audio task to finish');
  assert.ok(fs.existsSync(path.join(ctx.env.profile.downloads, 'clip.mp3')), fs.readdirSync(ctx.env.profile.downloads).join(', '));
  await screenshot(driver, 'download-audio');
});

test('an address that breaks after the analysis ends with 失败 over a red bar', async () => {
  const { driver } = ctx.app;
  const field = await analyse(driver, `${ctx.env.server.origin}/media/clip.mp4`);
  await waitFor(() => driver.findElements(byText('clip', 'h2')).then((found) => found.length > 0), 60000, 'the card');
  // The download takes the field's current text, so the edited address is the one fetched.
  await field.clear();
  await field.sendKeys(`${ctx.env.server.origin}/media/gone.mp4`);
  await click(driver, byText('立即下载', 'button'));
  await waitFor(() => finishedTasks(driver, '失败').then((n) => n === 1), 120000, 'the task to fail');
  const bars = await driver.findElements(By.css('[data-testid="task-bar"]'));
  assert.equal(await cssOf(bars[0], 'background-color'), 'rgb(239, 68, 68)');
  // The reason in the user's words, from what yt-dlp said about the missing file.
  const sentence = '找不到该视频（HTTP 404）：地址可能有误，或视频已被删除';
  // WebKitWebDriver's getText answers an empty text for this one-line element; its
  // textContent is what the window shows.
  const reason = await driver.findElement(By.css('[data-testid="task-reason"]')).getAttribute('textContent');
  assert.equal(reason.trim(), sentence);
  await screenshotSizes(driver, 'download-failed');
});

test('History lists the three newest first with formats and badges', async () => {
  const { driver } = ctx.app;
  await navigate(driver, '历史');
  await waitText(driver, '下载历史');
  const rows = await waitFor(async () => {
    const found = await driver.findElements(By.xpath("//tbody/tr[td]"));
    return found.length === 3 ? found : null;
  }, 30000, 'three history rows');
  const cells = await Promise.all(rows.map(async (row) => (await row.findElements(By.css('td'))).map((td) => td)));
  const describe = async (row) => Promise.all([2, 3].map((i) => row[i].getText()));
  // The options outlive each start, so the broken download was audio to MP3 as well; the
  // formats are named as the Download rows name them.
  assert.deepEqual(await describe(cells[0]), ['MP3', '失败']);
  assert.deepEqual(await describe(cells[1]), ['MP3', '已完成']);
  assert.deepEqual(await describe(cells[2]), ['MP4', '已完成']);
  const failedBadge = await cells[0][3].findElement(By.xpath(".//*[normalize-space()='失败']"));
  assert.equal(await cssOf(failedBadge, 'background-color'), 'rgb(254, 226, 226)');
  assert.equal(await cssOf(failedBadge, 'color'), 'rgb(185, 28, 28)');
  await screenshotSizes(driver, 'history');
});

test('the folder button opens the download folder in the file manager', async () => {
  const { driver } = ctx.app;
  const buttons = await driver.findElements(byLabel('打开输出文件夹'));
  await buttons[1].click();
  const uri = await waitFor(() => fs.existsSync(opened) && fs.readFileSync(opened, 'utf8').trim(), 10000, 'xdg-open');
  assert.equal(uri, new URL(`file://${ctx.env.profile.downloads}`).href);
});

test('Logs shows the command and yt-dlp\'s own lines', async () => {
  const { driver } = ctx.app;
  await navigate(driver, '日志');
  await waitText(driver, '运行日志');
  const text = await bodyText(driver);
  assert.match(text, /正在执行命令：/);
  assert.match(text, /\[generic\]/);
  assert.match(text, /正在为 URL：.* 获取元数据/);
  await screenshotSizes(driver, 'logs');
});
