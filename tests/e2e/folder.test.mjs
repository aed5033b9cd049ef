// A folder chosen through the native picker on the Settings page is where the next download
// lands. The GTK dialog is driven as a user would: its location field takes the path.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { byLabel, byText, click, navigate, screenshot, waitFor, withApp } from './harness.mjs';

const ctx = withApp();

function visibleWindows() {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', ''], { encoding: 'utf8' })
      .split('\n')
      .filter(Boolean);
  } catch {
    return [];
  }
}

test('the folder chosen in the picker receives the next download', async () => {
  const { driver } = ctx.app;
  const chosen = path.join(ctx.env.profile.root, 'chosen-folder');
  fs.mkdirSync(chosen);

  await navigate(driver, '设置');
  const before = new Set(visibleWindows());
  await click(driver, byText('浏览', 'button'));
  const dialog = await waitFor(() => visibleWindows().find((id) => !before.has(id)) ?? null, 30000, 'the folder dialog');
  execFileSync('xdotool', ['windowactivate', '--sync', dialog, 'key', '--clearmodifiers', 'ctrl+l']);
  execFileSync('xdotool', ['type', '--delay', '30', chosen]);
  execFileSync('xdotool', ['key', 'Return']);
  await waitFor(
    async () => (await driver.executeScript('return document.body.innerText')).includes(chosen),
    30000,
    'the chosen folder on the Settings page',
  );
  await waitFor(() => {
    const settings = path.join(ctx.env.profile.dataDir, 'settings.json');
    return fs.existsSync(settings) && JSON.parse(fs.readFileSync(settings, 'utf8')).download_path === chosen;
  }, 10000, 'the chosen folder in settings.json');
  await screenshot(driver, 'folder-chosen');

  await navigate(driver, '下载');
  const field = await waitFor(async () => {
    for (const candidate of await driver.findElements(byLabel('链接'))) {
      if (await candidate.isDisplayed()) return candidate;
    }
    return null;
  }, 10000, 'the address field');
  await field.sendKeys(`${ctx.env.server.origin}/media/clip.mp4`);
  await click(driver, byLabel('解析'));
  await waitFor(() => driver.findElements(byText('clip', 'h2')).then((found) => found.length > 0), 60000, 'the card');
  await click(driver, byText('立即下载', 'button'));
  await waitFor(async () => {
    const rows = await driver.findElements(By.css('[data-testid="task-text"]'));
    return (await Promise.all(rows.map((row) => row.getText()))).includes('已完成');
  }, 120000, 'the task to finish');
  const landed = fs.readdirSync(chosen);
  assert.equal(landed.length, 1, landed.join(', '));
  assert.match(landed[0], /^clip\./);
  assert.deepEqual(fs.readdirSync(ctx.env.profile.downloads), []);
});
