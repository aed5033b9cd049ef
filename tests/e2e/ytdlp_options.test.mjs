// What yt-dlp can do, in the real window with Debian's yt-dlp and ffmpeg against a local
// server: a page with a subtitle track downloaded as a clip with its .srt file beside it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import {
  byLabel, byText, chooseOption, click, makeClip, navigate, screenshot, storeField, waitFor, waitText, withApp,
} from './harness.mjs';

const ctx = withApp({
  async prepare(env) {
    const media = path.join(env.profile.root, 'media');
    await makeClip(path.join(media, 'long.mp4'), 4);
    fs.writeFileSync(path.join(media, 'clip.en.vtt'), 'WEBVTT\n\n00:00:00.000 --> 00:00:03.000\nHello\n');
    fs.writeFileSync(
      path.join(media, 'page.html'),
      `<html><head><title>字幕页</title></head><body><video controls><source src="long.mp4" type="video/mp4">
  <track kind="subtitles" src="clip.en.vtt" srclang="en" label="English"></video></body></html>`,
    );
  },
});

function seconds(file) {
  return Number(execFileSync('/usr/bin/ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', file], { encoding: 'utf8' }));
}

test('a page with a subtitle track gives a clip of the asked length and an .srt beside it', async () => {
  const { driver } = ctx.app;
  const field = await waitFor(async () => {
    for (const candidate of await driver.findElements(byLabel('链接'))) if (await candidate.isDisplayed()) return candidate;
    return null;
  }, 10000, 'the address field');
  await field.sendKeys(`${ctx.env.server.origin}/media/page.html`);
  await click(driver, byLabel('解析'));
  await waitText(driver, '字幕：英语', 60000);

  await chooseOption(driver, '不要字幕', '字幕文件 (.srt)');
  await driver.findElement(byLabel('片段开始')).sendKeys('0:01');
  await driver.findElement(byLabel('片段结束')).sendKeys('3');
  await screenshot(driver, 'ytdlp-options-card');

  await click(driver, byText('立即下载', 'button'));
  const ended = await waitFor(
    async () => {
      const texts = await Promise.all((await driver.findElements(By.css('[data-testid="task-text"]'))).map((row) => row.getText()));
      return texts.find((text) => text === '已完成' || text === '失败');
    },
    120000,
    'the task to end',
  );
  assert.equal(ended, '已完成', JSON.stringify(await storeField(driver, 'logs', 'logs')));
  const files = fs.readdirSync(ctx.env.profile.downloads);
  const video = files.find((name) => name.endsWith('.mp4'));
  assert.ok(video, files.join(', '));
  assert.ok(files.some((name) => name.endsWith('.en.srt')), files.join(', '));
  assert.ok(Math.abs(seconds(path.join(ctx.env.profile.downloads, video)) - 2) < 0.3);
});

test('the Settings page stores a speed limit, refuses a proxy without a scheme, and the next download is limited', async () => {
  const { driver } = ctx.app;
  await navigate(driver, '设置');
  const rate = await waitFor(() => driver.findElement(By.css('[data-testid="rate-limit"]')), 10000, 'the speed limit field');
  await rate.sendKeys('50M');
  await driver.findElement(By.css('[data-testid="proxy"]')).click();
  await waitFor(() => JSON.parse(fs.readFileSync(path.join(ctx.env.profile.dataDir, 'settings.json'), 'utf8')).rate_limit === '50M', 10000, 'the limit stored');
  const proxy = driver.findElement(By.css('[data-testid="proxy"]'));
  await proxy.sendKeys('127.0.0.1:7890');
  await rate.click();
  await waitText(driver, '代理地址无效', 10000);
  await driver.executeScript("document.querySelector('[data-testid=\"network\"]').scrollIntoView({ block: 'center' })");
  await screenshot(driver, 'ytdlp-options-settings-refused');
  const stored = JSON.parse(fs.readFileSync(path.join(ctx.env.profile.dataDir, 'settings.json'), 'utf8'));
  assert.equal(stored.proxy, '');
  assert.equal(stored.rate_limit, '50M');

  await navigate(driver, '下载');
  const field = await waitFor(async () => {
    for (const candidate of await driver.findElements(byLabel('链接'))) if (await candidate.isDisplayed()) return candidate;
    return null;
  }, 10000, 'the address field');
  await field.sendKeys(`${ctx.env.server.origin}/media/page.html`);
  await click(driver, byLabel('解析'));
  await waitText(driver, '字幕：英语', 60000);
  await click(driver, byText('立即下载', 'button'));
  await waitFor(
    async () => {
      const logs = (await storeField(driver, 'logs', 'logs')) ?? [];
      return JSON.stringify(logs).includes('--limit-rate 50M');
    },
    60000,
    'the command line with the limit',
  );
  // Ended before the window closes, so that closing asks nothing.
  await waitFor(
    async () => {
      const texts = await Promise.all((await driver.findElements(By.css('[data-testid="task-text"]'))).map((row) => row.getText()));
      return texts.length === 2 && texts.every((text) => text === '已完成' || text === '失败');
    },
    120000,
    'both tasks to end',
  );
});
