// The WebView2 page bridge (shell/page_bridge.js wrapped by shell/win32/bridge_page.js, as
// the Windows build composes it) in Node, over a fake window.chrome.webview: the only part of
// the Windows page path that can run on this machine.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const root = new URL('../../src/shell/', import.meta.url);
const origin = 'https://vidlark.example';
const script =
  '(() => {\n' +
  readFileSync(new URL('page_bridge.js', root), 'utf8') +
  '\n' +
  readFileSync(new URL('win32/bridge_page.js', root), 'utf8').replace('@VIDLARK_PAGE_ORIGIN@', origin) +
  '\n})();';

function page(pageOrigin = origin, top = true) {
  const posted = [];
  const listeners = [];
  const webview = {
    postMessage: (text) => posted.push(text),
    addEventListener: (name, listener) => name === 'message' && listeners.push(listener),
  };
  const window = { chrome: { webview }, location: { origin: pageOrigin }, console };
  window.window = window;
  window.top = top ? window : {};
  const context = vm.createContext(window);
  vm.runInContext(script, context);
  const fromShell = (data) => listeners.forEach((listener) => listener({ data }));
  return { window: context, posted, fromShell };
}

test('an invocation is posted as text and its answer settles the promise', async () => {
  const { window, posted, fromShell } = page();
  const answer = window.__VIDLARK__.invoke('get_settings');
  const failing = window.__VIDLARK__.invoke('fetch_metadata', { url: 'u' });
  assert.deepEqual(posted.map((text) => JSON.parse(text)), [
    { id: 1, command: 'get_settings', args: {} },
    { id: 2, command: 'fetch_metadata', args: { url: 'u' } },
  ]);
  fromShell({ id: 2, error: '解析失败' });
  fromShell({ id: 1, ok: { theme: 'dark' } });
  fromShell({ id: 1, ok: 'a second answer is ignored' });
  assert.deepEqual(await answer, { theme: 'dark' });
  await assert.rejects(failing, { message: '解析失败' });
});

test('a failure with a code rejects with an Error that carries it, params and detail', async () => {
  const { window, fromShell } = page();
  const coded = window.__VIDLARK__.invoke('fetch_metadata', { url: 'u' });
  const plain = window.__VIDLARK__.invoke('fetch_metadata', { url: 'v' });
  fromShell({ id: 1, error: 'yt-dlp error: …', code: 'ytdlp.not_found', params: { status: '404' }, detail: 'HTTP Error 404' });
  fromShell({ id: 2, error: '无效的地址' });
  await assert.rejects(coded, { message: 'yt-dlp error: …', code: 'ytdlp.not_found', params: { status: '404' }, detail: 'HTTP Error 404' });
  await assert.rejects(plain, (error) => error.message === '无效的地址' && !('code' in error));
});

test('a batch of events reaches each listener in order until it unsubscribes', () => {
  const { window, fromShell } = page();
  const seen = [];
  const stop = window.__VIDLARK__.listen('download-log', ({ event, payload }) => seen.push([event, payload.n]));
  window.__VIDLARK__.listen('download-progress', () => seen.push(['progress']));
  fromShell({ events: [['download-log', { n: 1 }], ['download-progress', {}], ['download-log', { n: 2 }]] });
  stop();
  fromShell({ events: [['download-log', { n: 3 }]] });
  assert.deepEqual(seen, [['download-log', 1], ['progress'], ['download-log', 2]]);
});

test('no bridge in a frame or on a document of another origin', () => {
  assert.equal(page('https://evil.test').window.__VIDLARK__, undefined);
  assert.equal(page(origin, false).window.__VIDLARK__, undefined);
});
