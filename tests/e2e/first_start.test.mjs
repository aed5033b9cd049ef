// A first start with an empty tool folder: while the release hosts refuse, the splash shows
// why and the main window is never shown; once a local release server has the three tools,
// the next start installs them and hands over.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';
import {
  MAIN_TITLE, bodyText, launch, screenshot, splashTexts, startReleaseServer, storeField, waitFor, windowWithTitle, withApp,
  xWindowVisible,
} from './harness.mjs';

const ctx = withApp({ start: false, tools: false });

test('a refused download shows the start-up error and keeps the main window hidden', async () => {
  ctx.app = await launch(ctx.env.profile, ctx.env.config);
  const { driver } = ctx.app;
  await windowWithTitle(driver, 'Vidlark Loading');
  const text = await waitFor(async () => {
    const shown = await bodyText(driver);
    return shown.includes('启动错误') ? shown : null;
  }, 60000, 'the start-up error');
  assert.match(text, /Failed to download binaries: .*127\.0\.0\.1/);
  assert.doesNotMatch(text, /not supported/);
  assert.ok(xWindowVisible('Vidlark Loading'));
  await screenshot(driver, 'first-start-refused', 'Vidlark Loading');
  // The main page makes its own check in its hidden window; once that has failed too, the
  // window must still be hidden.
  await windowWithTitle(driver, 'Vidlark');
  await waitFor(() => storeField(driver, 'settings', 'toolCheckFailed'), 60000, "the main page's own check");
  assert.equal(xWindowVisible(MAIN_TITLE), '');
  assert.deepEqual(fs.existsSync(ctx.env.profile.binDir) ? fs.readdirSync(ctx.env.profile.binDir) : [], []);
});

test('with a server that has the three tools the splash installs them and hands over', async () => {
  await ctx.app.quit();
  ctx.app = null;
  const releases = await startReleaseServer(ctx.env.profile.root);
  try {
    const config = { ...ctx.env.config, ytdlp_release_origin: releases.origin, quickjs_release_origin: releases.origin, github_api_origin: releases.origin, ca_file: releases.caFile };
    ctx.app = await launch(ctx.env.profile, config);
    await waitFor(() => xWindowVisible(MAIN_TITLE), 120000, 'the main window').catch(async (error) => {
      await windowWithTitle(ctx.app.driver, 'Vidlark Loading', 5000);
      throw new Error(`${error.message}; the splash shows: ${await bodyText(ctx.app.driver)}; requests: ${releases.requests.join(', ')}`);
    });
    assert.deepEqual(fs.readdirSync(ctx.env.profile.binDir).sort(), ['ffmpeg', 'quickjs', 'yt-dlp']);
    assert.deepEqual(releases.requests.slice(0, 1), ['/yt-dlp/yt-dlp/releases/latest/download/yt-dlp_linux']);
    await waitFor(async () => (await ctx.app.driver.getAllWindowHandles()).length === 1, 10000, 'the splash to close');
    await windowWithTitle(ctx.app.driver, 'Vidlark');
    const texts = await splashTexts(ctx.app.driver);
    assert.ok(texts.some((text) => text.includes('准备就绪')), texts.join(' | '));
    await screenshot(ctx.app.driver, 'first-start-installed');
  } finally {
    await releases.close();
  }
});
