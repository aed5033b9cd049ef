// A first start with an empty tool folder while the release hosts refuse: the splash shows
// why, and the main window is never shown.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, test } from 'node:test';
import { MAIN_TITLE, bodyText, launch, screenshot, setUp, waitFor, windowWithTitle, xWindowVisible } from './harness.mjs';

let env;
let app;
before(async () => {
  env = await setUp({ tools: false });
});
after(async () => {
  await app?.quit();
  await env?.tearDown();
});

test('a refused download shows the start-up error and keeps the main window hidden', async () => {
  app = await launch(env.profile, env.config);
  const { driver } = app;
  await windowWithTitle(driver, 'Vidlark Loading');
  const text = await waitFor(async () => {
    const shown = await bodyText(driver);
    return shown.includes('启动错误') ? shown : null;
  }, 60000, 'the start-up error');
  assert.match(text, /Failed to download binaries: /);
  assert.ok(xWindowVisible('Vidlark Loading'));
  await screenshot(driver, 'first-start-refused', 'Vidlark Loading');
  // The main page made its own check meanwhile; the window stays hidden whatever it found.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.equal(xWindowVisible(MAIN_TITLE), '');
  assert.deepEqual(fs.existsSync(env.profile.binDir) ? fs.readdirSync(env.profile.binDir) : [], []);
});
