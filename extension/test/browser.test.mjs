// The unpacked extension in the system's Chromium, headless, against a page on 127.0.0.1.
// The toolbar button is pressed through the browser's own action trigger; a context menu
// has no window to click in a headless browser, so its click reaches the extension's
// listener the way the browser delivers one, with the link read from the page.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import { after, before, describe, it } from 'node:test';

const extensionDir = process.env.VIDLARK_EXTENSION_DIR;
const { chromium } = createRequire(join(process.env.VIDLARK_UI_COPY, 'package.json'))('playwright-core');

function findChromium() {
  if (process.env.VIDLARK_CHROMIUM) return process.env.VIDLARK_CHROMIUM;
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      if (existsSync(join(folder, name))) return join(folder, name);
    }
  }
  throw new Error('Chromium not found on PATH (scripts/setup installs it)');
}

const TEST_PAGE = `<!doctype html><meta charset="utf-8"><title>clips</title>
<p><a id="clip" href="/watch?v=7&amp;list=PL9&amp;index=2">第七段</a></p>`;

function serveTestPage() {
  const server = createServer((request, response) => {
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    response.end(TEST_PAGE);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const encoded = (address) => 'vidlark://add?url=' + encodeURIComponent(address);

async function until(check) {
  for (;;) {
    const value = await check();
    if (value) return value;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

describe('the extension in Chromium', { timeout: 120_000 }, () => {
  let server, origin, profile, context, worker, extensionId, page, browserSession;

  before(async () => {
    server = await serveTestPage();
    origin = `http://127.0.0.1:${server.address().port}`;
    profile = mkdtempSync(join(tmpdir(), 'vidlark-extension-'));
    context = await chromium.launchPersistentContext(profile, {
      executablePath: findChromium(),
      headless: true,
      // The extension speaks the browser's language, which Chromium on Linux takes from the
      // environment; Debian's chromium without chromium-l10n has English alone.
      env: { ...process.env, LANGUAGE: 'en_US', LC_ALL: 'C.UTF-8' },
      args: [
        `--disable-extensions-except=${extensionDir}`,
        `--load-extension=${extensionDir}`,
        // Lets the DevTools protocol press the extension's toolbar button.
        '--enable-unsafe-extension-debugging',
        // Chromium's sandbox refuses to run as root; elsewhere it stays on.
        ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
      ],
    });
    worker = context.serviceWorkers()[0] ?? (await context.waitForEvent('serviceworker'));
    extensionId = new URL(worker.url()).host;
    page = context.pages()[0];
    browserSession = await context.browser().newBrowserCDPSession();
  });

  after(async () => {
    await context?.close();
    server?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  // The address the browser was asked to open while `act` ran.
  async function openedLink(act) {
    const request = page.waitForRequest((r) => r.url().startsWith('vidlark:'));
    await act();
    return (await request).url();
  }

  async function pressButton() {
    // Tabs are listed only when asked for with an empty filter.
    const { targetInfos } = await browserSession.send('Target.getTargets', { filter: [{}] });
    const tab = targetInfos.find((target) => target.type === 'tab' && target.url === page.url());
    await browserSession.send('Extensions.triggerAction', { id: extensionId, targetId: tab.targetId });
  }

  async function clickMenuOnLink(selector) {
    const linkUrl = await page.locator(selector).evaluate((a) => a.href);
    await worker.evaluate(
      async ({ linkUrl, pageUrl }) => {
        const [tab] = await chrome.tabs.query({ active: true });
        chrome.contextMenus.onClicked.dispatch(
          { menuItemId: 'vidlark-download', linkUrl, pageUrl, frameId: 0, editable: false },
          tab,
        );
      },
      { linkUrl, pageUrl: page.url() },
    );
  }

  it('offers its menu item on links, pages and videos, in the browser language', async () => {
    // The item made at install is there, once the install's listener has run.
    await until(() =>
      worker.evaluate(() => chrome.contextMenus.update('vidlark-download', {}).then(() => true, () => false)),
    );
    const made = await worker.evaluate(async () => {
      const created = [];
      const create = chrome.contextMenus.create;
      chrome.contextMenus.create = (properties, callback) => {
        created.push(properties);
        return create.call(chrome.contextMenus, properties, callback);
      };
      chrome.runtime.onInstalled.dispatch({ reason: 'update' });
      while (created.length === 0) await new Promise((resolve) => setTimeout(resolve, 20));
      chrome.contextMenus.create = create;
      return created;
    });
    assert.deepEqual(made, [{ id: 'vidlark-download', title: 'Download with Vidlark', contexts: ['link', 'page', 'video'] }]);
  });

  it('opens the vidlark: address of a link from its menu item', async () => {
    await page.goto(`${origin}/channel`);
    const link = await openedLink(() => clickMenuOnLink('#clip'));
    assert.equal(link, encoded(`${origin}/watch?v=7&list=PL9&index=2`));
  });

  it('opens the vidlark: address of the page from its button', async () => {
    await page.goto(`${origin}/watch?v=3&list=PL9`);
    const link = await openedLink(pressButton);
    assert.equal(link, encoded(`${origin}/watch?v=3&list=PL9`));
  });

  it('marks its button instead on a page without a web address', async () => {
    await page.goto('about:blank');
    await pressButton();
    const mark = await until(() =>
      worker.evaluate(async () => {
        const [tab] = await chrome.tabs.query({ active: true });
        const text = await chrome.action.getBadgeText({ tabId: tab.id });
        return text && { text, title: await chrome.action.getTitle({ tabId: tab.id }) };
      }),
    );
    assert.deepEqual(mark, { text: '!', title: 'Nothing here to hand to Vidlark (only http:// and https:// addresses)' });
  });

  it('drops the playlist part once its option is ticked', async (t) => {
    // A tab of its own: the browser's question whether to open a vidlark: link holds the
    // input of the tab that opened one.
    const options = await context.newPage();
    t.after(() => worker.evaluate(() => chrome.storage.sync.remove('dropPlaylist')));
    await options.goto(`chrome-extension://${extensionId}/options.html`);
    const option = options.getByLabel('Drop the playlist part of an address: download only this video');
    assert.equal(await option.isChecked(), false);
    await option.check();
    await until(() => worker.evaluate(async () => (await chrome.storage.sync.get('dropPlaylist')).dropPlaylist));
    await options.close();

    await page.goto(`${origin}/channel`);
    assert.equal(await openedLink(() => clickMenuOnLink('#clip')), encoded(`${origin}/watch?v=7`));
    await page.goto(`${origin}/watch?v=3&list=PL9`);
    assert.equal(await openedLink(pressButton), encoded(`${origin}/watch?v=3`));
  });
});
