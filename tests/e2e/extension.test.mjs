// From the browser to the card: the extension, in headless Chromium, makes its vidlark: link
// for a local page with a video; a second start of the application with that link, as the
// desktop file's handler runs it (`vidlark -- %U`), hands it to the running window, which
// shows the video's card.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { By } from 'selenium-webdriver';
import { waitFor, withApp } from './harness.mjs';

const run = promisify(execFile);

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run the cases through ctest`);
  return value;
}

const SHIPPED_APP = required('VIDLARK_SHIPPED_APP');
const EXTENSION_DIR = required('VIDLARK_EXTENSION_DIR');
// The page build's playwright-core, driving the system's Chromium as the extension's own
// tests do.
const { chromium } = createRequire(path.join(required('VIDLARK_UI_COPY'), 'package.json'))('playwright-core');

const TITLE = '扩展交来的视频';

const ctx = withApp({
  singleInstance: true,
  async prepare(env) {
    fs.writeFileSync(
      path.join(env.profile.root, 'media', 'page.html'),
      `<!doctype html><html><head><meta charset="utf-8"><title>${TITLE}</title></head>
<body><video controls src="clip.mp4"></video></body></html>`,
    );
  },
});

function findChromium() {
  if (process.env.VIDLARK_CHROMIUM) return process.env.VIDLARK_CHROMIUM;
  for (const folder of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      if (fs.existsSync(path.join(folder, name))) return path.join(folder, name);
    }
  }
  throw new Error('Chromium not found on PATH (scripts/setup installs it)');
}

// The link the extension's toolbar button opens on `address`, pressed through the browser's
// own action trigger.
async function extensionLinkFor(address) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vidlark-e2e-browser-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findChromium(),
    headless: true,
    args: [
      `--disable-extensions-except=${EXTENSION_DIR}`,
      `--load-extension=${EXTENSION_DIR}`,
      '--enable-unsafe-extension-debugging',
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
    ],
  });
  try {
    const worker = context.serviceWorkers()[0] ?? (await context.waitForEvent('serviceworker'));
    const extensionId = new URL(worker.url()).host;
    const page = context.pages()[0] ?? (await context.newPage());
    await page.goto(address);
    const session = await context.browser().newBrowserCDPSession();
    const { targetInfos } = await session.send('Target.getTargets', { filter: [{}] });
    const tab = targetInfos.find((target) => target.type === 'tab' && target.url === page.url());
    const opened = page.waitForRequest((request) => request.url().startsWith('vidlark:'));
    await session.send('Extensions.triggerAction', { id: extensionId, targetId: tab.targetId });
    return (await opened).url();
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

test("the extension's link, handed to a second start, shows the video's card in the running window", async () => {
  const { driver } = ctx.app;
  const address = `${ctx.env.server.origin}/media/page.html`;
  const link = await extensionLinkFor(address);
  assert.equal(link, `vidlark://add?url=${encodeURIComponent(address)}`);

  // The second start hands its command line to the running instance and ends.
  await run(SHIPPED_APP, ['--', link], { env: { ...process.env, ...ctx.env.profile.env }, timeout: 30000 });

  const card = await waitFor(
    async () => (await driver.findElements(By.xpath(`//h2[contains(normalize-space(), '${TITLE}')]`)))[0],
    60000,
    "the video's card",
  );
  assert.ok(await card.isDisplayed());
  const field = await driver.findElement(By.xpath("//input[@aria-label='链接']"));
  assert.equal(await field.getAttribute('value'), address);
});
