// The queue in the real window: a download beyond 同时下载数 waits as 排队中 with its
// buttons, and raising the limit starts it at once.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import { byLabel, byText, click, navigate, screenshot, waitFor, waitText, withApp } from './harness.mjs';

const ctx = withApp();

async function setLimit(driver, limit) {
  await navigate(driver, '设置');
  const field = await waitFor(async () => {
    const found = await driver.findElements(By.css('[data-testid="concurrent-downloads"]'));
    return found[0] ?? null;
  }, 10000, 'the 同时下载数 field');
  await field.clear();
  await field.sendKeys(limit, '\t');
  await waitFor(async () => (await field.getAttribute('aria-invalid')) !== 'true', 5000, 'the limit to be taken');
  await navigate(driver, '下载');
}

async function start(driver, name) {
  const field = await waitFor(async () => {
    for (const candidate of await driver.findElements(byLabel('链接'))) {
      if (await candidate.isDisplayed()) return candidate;
    }
    return null;
  }, 10000, 'the address field');
  await field.clear();
  await field.sendKeys(`${ctx.env.server.origin}/slow/${name}.mp4`);
  await click(driver, byLabel('解析'));
  await waitText(driver, name, 60000);
  await click(driver, byText('立即下载', 'button'), 60000);
}

// The row's state text of the download named `name` (the newest row comes first).
async function rowText(driver, name) {
  const found = await driver.findElements(
    By.xpath(`//*[@data-testid="task"][.//span[@data-tip="${name}"]]//*[@data-testid="task-text"]`),
  );
  return found.length ? found[0].getText() : '';
}

test('a download past the limit reads 排队中 with pause and stop, and a raised limit starts it', async () => {
  const { driver } = ctx.app;
  await setLimit(driver, '1');
  await start(driver, 'one');
  await waitFor(async () => (await rowText(driver, 'one')).includes('%'), 60000, 'the first download to run');
  await start(driver, 'two');
  await waitFor(async () => (await rowText(driver, 'two')) === '排队中', 30000, 'the second row to read 排队中');
  for (const label of ['暂停 two', '停止 two']) {
    assert.equal((await driver.findElements(byLabel(label))).length, 1, label);
  }
  await screenshot(driver, 'queue-waiting');

  await setLimit(driver, '2');
  await waitFor(async () => (await rowText(driver, 'two')).includes('%'), 30000, 'the second download to start');
  assert.match(await rowText(driver, 'one'), /%/, 'the first one still runs');
  for (const name of ['one', 'two']) await click(driver, byLabel(`停止 ${name}`));
  for (const name of ['one', 'two']) {
    await waitFor(async () => (await rowText(driver, name)) === '已取消', 30000, `${name} to stop`);
  }
});
