// How the real window looks where WebKitGTK draws differently from the page tests' Chromium:
// the end of a long list, the smallest window, the task row's buttons and the tooltips, each
// in both palettes and at the window's usual and smallest size.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { By } from 'selenium-webdriver';
import {
  byLabel, byText, click, resizeMain, screenshot, screenshotSizes, waitFor, withApp, xWindowVisible,
} from './harness.mjs';

const ctx = withApp();
const LONG = 200;

const SIZES = [
  { name: '', width: 1300, height: 900 },
  { name: '-small', width: 720, height: 560 },
];

async function analyse(driver, address) {
  const field = await driver.findElement(By.xpath("//input[@aria-label='链接']"));
  await field.clear();
  await field.sendKeys(address);
  await click(driver, byLabel('解析'));
}

// Where an element lies in the window, and where the start bar's top is.
const boxes = (driver, selector) =>
  driver.executeScript(
    `const box = (el) => el && el.getBoundingClientRect().toJSON();
     return { row: box(document.querySelector(arguments[0])), bar: box(document.querySelector('[data-testid=start-bar]')),
              height: window.innerHeight };`,
    selector,
  );

function assertInView({ row, bar, height }, what) {
  assert.ok(row, `${what} is drawn`);
  assert.ok(row.top >= 0 && row.bottom <= height, `${what} is in the window: ${JSON.stringify(row)}`);
  assert.ok(row.bottom <= bar.top + 0.5, `${what} is above the start bar: ${row.bottom} > ${bar.top}`);
}

test('the Download page starts with the caret in the address field', async () => {
  const { driver } = ctx.app;
  const focused = await waitFor(
    () => driver.executeScript("return document.activeElement?.getAttribute('aria-label') === '链接'"),
    10000,
    'the caret in the address field',
  );
  assert.ok(focused);
});

test('one scroll reaches the last entry of a long list, above the start bar, at both sizes', async () => {
  const { driver } = ctx.app;
  await analyse(driver, `${ctx.env.server.origin}/feed.xml?count=${LONG}`);
  await waitFor(() => driver.findElements(byText(`${LONG} 个视频`)).then((found) => found.length > 0), 60000, 'the list');
  for (const { name, width, height } of SIZES) {
    await resizeMain(driver, width, height);
    await driver.executeAsyncScript(`
      const done = arguments[0];
      const content = document.querySelector('[data-testid=content]');
      content.scrollTop = content.scrollHeight;
      requestAnimationFrame(() => requestAnimationFrame(done));`);
    assertInView(await boxes(driver, `[data-entry="${LONG - 1}"]`), `the last entry${name}`);
    await screenshot(driver, `look-list-end${name}`);
  }
  await resizeMain(driver, 1300, 900);
});

test('the smallest window shows a new list from its first entries and a video beside a small picture', async () => {
  const { driver } = ctx.app;
  await resizeMain(driver, 720, 560);
  await driver.executeScript("document.querySelector('[data-testid=content]').scrollTop = 0");
  await analyse(driver, `${ctx.env.server.origin}/feed.xml?count=${LONG + 1}`);
  await waitFor(() => driver.findElements(byText(`${LONG + 1} 个视频`)).then((found) => found.length > 0), 60000, 'the list');
  await waitFor(async () => {
    const { row, bar } = await boxes(driver, '[data-entry="0"]');
    return row && row.top >= 0 && row.bottom <= bar.top + 0.5;
  }, 10000, 'the first entry in view');
  await screenshot(driver, 'look-list-small-start');

  await driver.executeScript("document.querySelector('[data-testid=content]').scrollTop = 0");
  await analyse(driver, `${ctx.env.server.origin}/media/clip.mp4`);
  await waitFor(() => driver.findElements(byText('clip', 'h2')).then((found) => found.length > 0), 60000, 'the card');
  const layout = await driver.executeScript(`
    const box = (selector) => document.querySelector(selector).getBoundingClientRect().toJSON();
    return { picture: box('[data-testid=single] [data-testid=thumbnail]'), title: box('[data-testid=single] h2'),
             format: box('[data-testid=format]'), height: window.innerHeight };`);
  assert.ok(layout.picture.width <= 256, `a small picture: ${layout.picture.width}`);
  assert.ok(layout.title.left >= layout.picture.right, 'the title beside the picture');
  assert.ok(layout.format.bottom <= layout.height, 'the options in view');
  await screenshot(driver, 'look-single-small');
  await resizeMain(driver, 1300, 900);
  await screenshot(driver, 'look-single');
});

test('a running row offers its stop button, and its tooltip is drawn by the page', async () => {
  const { driver } = ctx.app;
  await analyse(driver, `${ctx.env.server.origin}/slow/clip.mp4`);
  await click(driver, byText('立即下载', 'button'), 60000);
  const stop = await waitFor(async () => (await driver.findElements(By.css('[data-testid="task-stop"]')))[0] ?? null, 60000, 'the stop button');
  const size = await stop.getRect();
  assert.ok(size.width >= 32 && size.height >= 32, `a 32 px target: ${size.width} × ${size.height}`);
  for (const { name, width, height } of SIZES) {
    await resizeMain(driver, width, height);
    const button = await driver.findElement(By.css('[data-testid="task-stop"]'));
    await driver.executeScript('arguments[0].scrollIntoView({ block: "center" })', button);
    await driver.actions().move({ origin: button }).perform();
    await waitFor(() => driver.findElements(By.css('[role=tooltip]')).then((found) => found.length > 0), 10000, 'the tooltip');
    assert.equal(await driver.findElement(By.css('[role=tooltip]')).getText(), '停止');
    // A native tooltip would be a window of its own, named after the application.
    assert.equal(xWindowVisible('Vidlark'), '', 'no native tooltip window');
    await screenshot(driver, `look-stop-tooltip${name}`);
    await driver.actions().move({ x: 5, y: 5 }).perform();
  }
  await resizeMain(driver, 1300, 900);
  await click(driver, By.css('[data-testid="task-stop"]'));
  await waitFor(
    () => driver.findElements(byText('已取消')).then((found) => found.length > 0),
    30000,
    'the task to stop',
  );
  await screenshotSizes(driver, 'look-tasks-ended');
});

test('the settings fields and steppers in both palettes and sizes', async () => {
  const { driver } = ctx.app;
  await click(driver, By.xpath("//a[@aria-label='设置']"));
  const field = await waitFor(async () => (await driver.findElements(By.css('[data-testid="rate-limit"]')))[0] ?? null, 10000, 'the speed limit');
  await field.sendKeys('fast');
  await driver.executeScript('arguments[0].blur()', field);
  // The edge fades to red with the palette's transition.
  await waitFor(async () => (await field.getAttribute('aria-invalid')) === 'true', 10000, 'the refusal');
  await waitFor(async () => (await field.getCssValue('border-top-color')) === 'rgb(239, 68, 68)', 5000, 'a red edge');
  await driver.executeScript('arguments[0].scrollIntoView({ block: "center" })', field);
  await screenshotSizes(driver, 'look-settings-refused');
  await driver.executeScript("document.querySelector('[data-testid=content]').scrollTop = 0");
  await screenshotSizes(driver, 'look-settings');
});
