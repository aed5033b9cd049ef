// Runs the real application under WebKitWebDriver on the display that with_display.sh made:
// a fresh profile per case, tools and clips from Debian's yt-dlp and ffmpeg, and a local
// HTTP server on 127.0.0.1 for every address the application is given.
import { execFile, execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { after, before } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';
import { Capabilities } from 'selenium-webdriver';
import { By } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';
import { WebDriver } from 'selenium-webdriver/lib/webdriver.js';

const run = promisify(execFile);

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run the cases through ctest`);
  return value;
}

export const APP = required('VIDLARK_APP');
export const APP_ID = required('VIDLARK_APP_ID');
const SCREENSHOTS = required('VIDLARK_E2E_SCREENSHOTS');
// Debian's yt-dlp behind the shim that drops the arguments it predates.
const DEBIAN_YTDLP = required('VIDLARK_DEBIAN_YTDLP');
const SYSTEM_FFMPEG = '/usr/bin/ffmpeg';
const SYSTEM_FFPROBE = '/usr/bin/ffprobe';
export const MAIN_TITLE = 'Vidlark - 视频下载 v' + required('VIDLARK_VERSION');

// A throw-away home: HOME, XDG_DATA_HOME and XDG_CONFIG_HOME inside one temporary folder,
// with the XDG user dir for downloads pointing at home/Downloads. The cases are written for a
// Chinese system: LANGUAGE names the user's language (`language`, a POSIX locale name), which
// the application reads whatever locales the machine has installed.
export function makeProfile({ language = 'zh_CN' } = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vidlark-e2e-'));
  const home = path.join(root, 'home');
  const profile = {
    root,
    downloads: path.join(home, 'Downloads'),
    dataDir: path.join(root, 'data', APP_ID),
    binDir: path.join(root, 'data', APP_ID, 'bin'),
    env: {
      HOME: home,
      XDG_DATA_HOME: path.join(root, 'data'),
      XDG_CONFIG_HOME: path.join(root, 'config'),
      XDG_CACHE_HOME: path.join(root, 'cache'),
      LANGUAGE: language,
    },
  };
  fs.mkdirSync(profile.downloads, { recursive: true });
  fs.mkdirSync(profile.env.XDG_CONFIG_HOME, { recursive: true });
  fs.writeFileSync(path.join(profile.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  return profile;
}

export function removeProfile(profile) {
  fs.rmSync(profile.root, { recursive: true, force: true });
}

function writeExecutable(file, text) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text, { mode: 0o755 });
}

// QuickJS is only handed to yt-dlp, so a stand-in that exists is enough. FFmpeg's probe sits
// beside it, as an install leaves it.
export function installTools(profile) {
  fs.mkdirSync(profile.binDir, { recursive: true });
  fs.copyFileSync(DEBIAN_YTDLP, path.join(profile.binDir, 'yt-dlp'));
  fs.symlinkSync(SYSTEM_FFMPEG, path.join(profile.binDir, 'ffmpeg'));
  fs.symlinkSync(SYSTEM_FFPROBE, path.join(profile.binDir, 'ffprobe'));
  writeExecutable(path.join(profile.binDir, 'quickjs'), '#!/bin/sh\nexit 0\n');
}

// A fake file manager: records each address it is asked to open.
export function installFakeOpener(profile) {
  const folder = path.join(profile.root, 'fake-bin');
  const record = path.join(profile.root, 'opened.txt');
  writeExecutable(path.join(folder, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  profile.env.PATH = `${folder}:${process.env.PATH}`;
  return record;
}

// Its index comes first, so FFmpeg can cut a part out of it from a server that does not
// serve ranges, as the local one does not.
export async function makeClip(file, seconds = 2) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  await run(SYSTEM_FFMPEG, [
    '-nostdin', '-loglevel', 'error', '-y',
    '-f', 'lavfi', '-i', `testsrc=duration=${seconds}:size=320x180:rate=10`,
    '-f', 'lavfi', '-i', `sine=frequency=440:duration=${seconds}`,
    '-c:v', 'mpeg4', '-c:a', 'aac', '-shortest', '-movflags', '+faststart', file,
  ]);
}

// Serves a folder (pages and subtitles as such, anything else as a clip), an RSS feed of
// three clips (yt-dlp's generic extractor lists it as a playlist), and /slow/<file>, which
// trickles a file out so a download stays running.
export async function startServer(folder) {
  const sockets = new Set();
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const slow = url.pathname.startsWith('/slow/');
    const name = decodeURIComponent(url.pathname.replace(/^\/(slow|media)\//, ''));
    const file = path.join(folder, path.basename(name));
    if (url.pathname === '/feed.xml') {
      response.writeHead(200, { 'content-type': 'application/rss+xml; charset=utf-8' });
      response.end(feed(origin(), Number(url.searchParams.get('count') ?? 3)));
      return;
    }
    if (!fs.existsSync(file) || name.includes('/')) {
      response.writeHead(404).end('not found');
      return;
    }
    const body = fs.readFileSync(file);
    const type = { '.html': 'text/html; charset=utf-8', '.vtt': 'text/vtt; charset=utf-8' }[path.extname(file)] ?? 'video/mp4';
    response.writeHead(200, { 'content-type': type, 'content-length': body.length });
    if (!slow) {
      response.end(body);
      return;
    }
    let sent = 0;
    const timer = setInterval(() => {
      if (response.destroyed || sent >= body.length) {
        clearInterval(timer);
        response.end();
        return;
      }
      response.write(body.subarray(sent, sent + 256));
      sent += 256;
    }, 200);
    response.on('close', () => clearInterval(timer));
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const origin = () => `http://127.0.0.1:${server.address().port}`;
  return {
    origin: origin(),
    async close() {
      for (const socket of sockets) socket.destroy();
      server.close();
    },
  };
}

export const FEED_TITLES = ['第一段', '第二段', '第三段'];
const FEED_CLIPS = ['one', 'two', 'three'];

// Three clips by default; `count` lists the same three clips over and over under titles of
// their own, a long playlist that costs yt-dlp one request.
function feed(origin, count) {
  const items = Array.from({ length: count }, (_, i) => {
    const three = count === 3;
    const title = three ? FEED_TITLES[i] : `片段 ${i + 1}`;
    const address = `${origin}/media/${FEED_CLIPS[i % 3]}.mp4${three ? '' : `?n=${i + 1}`}`;
    return `<item><title>${title}</title><link>${address}</link>
<enclosure url="${address}" type="video/mp4" length="1"/>
<itunes:duration>0:02</itunes:duration><guid>${three ? FEED_CLIPS[i] : i + 1}</guid></item>`;
  }).join('\n');
  const title = count === 3 ? '三个片段' : `${count} 个片段`;
  return `<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd"><channel>
<title>${title}</title><link>${origin}/</link><description>clips</description>
${items}
</channel></rss>`;
}

// A port that nothing listens on: connections to it are refused at once.
export async function refusedOrigin() {
  const probe = http.createServer();
  probe.listen(0, '127.0.0.1');
  await once(probe, 'listening');
  const port = probe.address().port;
  await new Promise((resolve) => probe.close(resolve));
  return `https://127.0.0.1:${port}`;
}

async function freePort() {
  const origin = await refusedOrigin();
  return Number(new URL(origin).port);
}

// The application under WebKitWebDriver, with the profile's environment and a test config
// that keeps every host on 127.0.0.1.
export async function launch(profile, config, { singleInstance = false } = {}) {
  const configFile = path.join(profile.root, 'config.json');
  fs.writeFileSync(configFile, JSON.stringify(config));
  const port = await freePort();
  // The driver and the application write into a file: a process left behind must not keep
  // the test's output pipe open.
  fs.mkdirSync(SCREENSHOTS, { recursive: true });
  const output = fs.openSync(path.join(SCREENSHOTS, `${path.basename(process.argv[1] ?? 'app')}.log`), 'a');
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, ...profile.env },
    stdio: ['ignore', output, output],
  });
  fs.closeSync(output);
  const url = `http://127.0.0.1:${port}`;
  for (let i = 0; ; i++) {
    try {
      const answer = await fetch(`${url}/status`);
      if (answer.ok) break;
    } catch {
      if (i > 200 || driverProcess.exitCode !== null) throw new Error('WebKitWebDriver did not start');
    }
    await sleep(50);
  }
  const capabilities = new Capabilities({
    'webkitgtk:browserOptions': {
      binary: APP,
      args: ['--automation', '--config', configFile, ...(singleInstance ? ['--single-instance'] : [])],
    },
  });
  const driver = await WebDriver.createSession(new Executor(new HttpClient(url)), capabilities);
  const app = { driver, driverProcess };
  // Looked up when first needed: right after the session starts it is not always listed yet.
  let appPid = null;
  app.pid = () => (appPid ??= childOf(driverProcess.pid));
  await recordSplash(driver);
  app.quit = async () => {
    // The application may already have ended, taking the session with it; then the driver
    // may not answer at all.
    await Promise.race([driver.quit().catch(() => {}), sleep(10000)]);
    const pid = app.pid();
    if (pid && processAlive(pid)) process.kill(pid);
    driverProcess.kill();
    await waitFor(() => driverProcess.exitCode !== null || driverProcess.signalCode !== null, 10000).catch(() => {});
  };
  return app;
}

// The splash closes 800 ms after it reports ready, and a script sent to a window that is
// closing may never answer; so the splash writes each of its texts into the origin's local
// storage, which the main page shares, as soon as the session exists.
async function recordSplash(driver) {
  await windowWithTitle(driver, 'Vidlark Loading', 10000);
  await driver.executeScript(`
    const seen = [];
    const note = () => {
      const text = document.body.innerText.trim();
      if (text && seen[seen.length - 1] !== text) {
        seen.push(text);
        localStorage.setItem('vidlark-e2e-splash', JSON.stringify(seen));
      }
    };
    note();
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
  `);
}

// What the splash showed, read from any page of the application.
export async function splashTexts(driver) {
  return JSON.parse((await driver.executeScript("return localStorage.getItem('vidlark-e2e-splash')")) ?? '[]');
}

// The process that WebKitWebDriver started: its only child.
function childOf(pid) {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (parent === pid) return Number(entry);
    } catch {
      // gone meanwhile
    }
  }
  return null;
}

export function processAlive(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return !/^\d+ \(.*\) Z/.test(stat);
  } catch {
    return false;
  }
}

export async function waitFor(check, timeout = 30000, what = 'a condition') {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await sleep(100);
  }
}

// The window handle whose document has this title.
export async function windowWithTitle(driver, title, timeout = 30000) {
  return waitFor(
    async () => {
      for (const handle of await driver.getAllWindowHandles()) {
        await driver.switchTo().window(handle);
        if ((await driver.getTitle()) === title) return handle;
      }
      return null;
    },
    timeout,
    `a window titled ${title}`,
  );
}

// Whether X shows a window with this title (WebDriver sees hidden windows too).
export function xWindowVisible(title) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
}

export async function bodyText(driver) {
  return driver.executeScript('return document.body.innerText');
}

// A field of one of the current page's stores, read through the mounted application.
export async function storeField(driver, store, field) {
  return driver.executeScript(
    "return document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get(arguments[0])?.[arguments[1]]",
    store,
    field,
  );
}

// Resolves once nothing on the page moves: every finite animation and transition has ended.
export async function motionless(driver, timeout = 10000) {
  await waitFor(
    () =>
      driver.executeScript(
        "return document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity)",
      ),
    timeout,
    'the page to stop moving',
  );
}

export async function waitText(driver, text, timeout = 30000) {
  return waitFor(async () => (await bodyText(driver)).includes(text), timeout, `the text "${text}"`);
}

// Elements found by what the user reads, never by styling classes.
export const byText = (text, tag = '*') => By.xpath(`//${tag}[normalize-space()=${xpathString(text)}]`);
export const byLabel = (label) => By.xpath(`//*[@aria-label=${xpathString(label)} or @data-tip=${xpathString(label)}]`);
function xpathString(text) {
  return text.includes("'") ? `"${text}"` : `'${text}'`;
}

export async function click(driver, locator, timeout = 30000) {
  const element = await waitFor(
    async () => {
      for (const candidate of await driver.findElements(locator)) {
        if ((await candidate.isDisplayed()) && (await candidate.isEnabled())) return candidate;
      }
      return null;
    },
    timeout,
    `a usable ${locator}`,
  );
  await element.click();
  return element;
}

export async function navigate(driver, label) {
  await click(driver, By.xpath(`//nav//a[normalize-space()=${xpathString(label)}] | //a[@aria-label=${xpathString(label)}]`));
}

// Returns once the list has closed: a list still fading out would take the next click.
export async function chooseOption(driver, current, wanted) {
  await click(driver, By.xpath(`//*[@role='combobox'][normalize-space()=${xpathString(current)}]`));
  await click(driver, By.xpath(`//*[@role='option'][normalize-space()=${xpathString(wanted)}]`));
  await waitFor(
    async () => {
      for (const option of await driver.findElements(By.xpath("//*[@role='option']"))) {
        if (await option.isDisplayed().catch(() => false)) return false;
      }
      return true;
    },
    10000,
    'the option list to close',
  );
}

// Grabbed from the X server: WebDriver's own screenshot never answers for these windows.
async function grab(name, title) {
  fs.mkdirSync(SCREENSHOTS, { recursive: true });
  const file = path.join(SCREENSHOTS, `${name}.png`);
  const window = xWindowVisible(title).split('\n')[0];
  if (!window) throw new Error(`no visible window titled ${title} to take a picture of`);
  await run(SYSTEM_FFMPEG, [
    '-nostdin', '-loglevel', 'error', '-y', '-f', 'x11grab', '-draw_mouse', '0', '-window_id', window,
    '-i', process.env.DISPLAY, '-frames:v', '1', file,
  ]);
  return file;
}

// Sets the palette at once (the fade is switched off while it changes) and answers once the
// page has drawn it.
async function showPalette(driver, dark) {
  await driver.executeAsyncScript(`
    const [dark, done] = arguments;
    const still = document.createElement('style');
    still.textContent = '*, *::before, *::after { transition: none !important; }';
    document.head.append(still);
    document.documentElement.classList.toggle('dark', dark);
    requestAnimationFrame(() => requestAnimationFrame(() => { still.remove(); done(); }));
  `, dark);
}

// A picture of the window in each palette, NAME-light.png and NAME-dark.png, beside the page
// tests' pictures; the page's own palette is put back after. The splash has only its light
// palette. Answers the light picture.
export async function screenshot(driver, name, title = MAIN_TITLE) {
  if (title !== MAIN_TITLE) return grab(name, title);
  const wasDark = await driver.executeScript("return document.documentElement.classList.contains('dark')");
  const files = {};
  for (const dark of [false, true]) {
    await showPalette(driver, dark);
    files[dark] = await grab(`${name}-${dark ? 'dark' : 'light'}`, title);
  }
  await showPalette(driver, wasDark);
  return files[false];
}

// Resizes the main window as a user would and waits until the page has its new width.
export async function resizeMain(driver, width, height) {
  const window = xWindowVisible(MAIN_TITLE).split('\n')[0];
  await run('xdotool', ['windowsize', window, String(width), String(height)]);
  await waitFor(async () => (await driver.executeScript('return window.innerWidth')) === width, 10000, `a ${width} px wide page`);
  await driver.executeAsyncScript('requestAnimationFrame(() => requestAnimationFrame(arguments[0]))');
}

// Pictures at the window's usual size and at its smallest, NAME-small-….
export async function screenshotSizes(driver, name) {
  await screenshot(driver, name);
  await resizeMain(driver, 720, 560);
  await screenshot(driver, `${name}-small`);
  await resizeMain(driver, 1300, 900);
}

// Everything a case needs: a profile with tools, clips on a local server and a config
// that sends every release host to a port that refuses. `singleInstance` makes the driven
// application the one instance on the display's own session bus, so a later start of the
// application hands its command line over to it.
export async function setUp({ tools = true, language, singleInstance = false } = {}) {
  const profile = makeProfile({ language });
  if (tools) installTools(profile);
  const media = path.join(profile.root, 'media');
  await Promise.all(['clip', 'one', 'two', 'three'].map((name) => makeClip(path.join(media, `${name}.mp4`))));
  const server = await startServer(media);
  const refused = await refusedOrigin();
  const config = {
    ytdlp_release_origin: refused,
    quickjs_release_origin: refused,
    github_api_origin: refused,
    thumbnail_host: new URL(refused).host,
  };
  return {
    profile,
    server,
    config,
    singleInstance,
    async tearDown() {
      await server.close();
      removeProfile(profile);
    },
  };
}

// Starts the application and waits for the main window to be shown.
export async function startToMain(env) {
  const app = await launch(env.profile, env.config, { singleInstance: env.singleInstance });
  await waitFor(() => xWindowVisible(MAIN_TITLE), 30000, 'the main window');
  await waitFor(async () => (await app.driver.getAllWindowHandles()).length === 1, 10000, 'the splash to close');
  await windowWithTitle(app.driver, 'Vidlark');
  return app;
}

// The start and end a case file shares, as node:test hooks: before its first test a fresh
// profile and server (`setUp(options)`), then `prepare(env)` for what the application must
// find when it starts, then the application up to its main window unless `start` is false.
// After the last test the application quits and the profile goes, whatever state the tests
// left. The returned object holds `env` and `app` once the hook has run; a test that starts
// the application itself puts it in `app`, so that it is quit even when the test fails.
export function withApp({ start = true, prepare, ...options } = {}) {
  const ctx = { env: undefined, app: undefined };
  before(async () => {
    ctx.env = await setUp(options);
    await prepare?.(ctx.env);
    if (start) ctx.app = await startToMain(ctx.env);
  });
  after(async () => {
    await ctx.app?.quit();
    await ctx.env?.tearDown();
  });
  return ctx;
}

export function historyFile(profile) {
  return path.join(profile.dataDir, 'history.json');
}

// A ZIP archive with stored (uncompressed) members, enough for the QuickJS release.
function storedZip(members) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, data] of Object.entries(members)) {
    const nameBytes = Buffer.from(name);
    const crc = zlib.crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(0x031e, 4); // made on Unix, so the mode below counts
    central.writeUInt16LE(20, 6);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE((0o100755 << 16) >>> 0, 38);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, data);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(centrals.length / 2, 8);
  end.writeUInt16LE(centrals.length / 2, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

// A release server for the three tools, laid out as their real release locations are:
// yt-dlp as a file, QuickJS as LATEST.json and a ZIP, FFmpeg through a release description
// that names a tar.xz with bin/ffmpeg inside one top folder.
export async function startReleaseServer(scratch) {
  const ytdlp = fs.readFileSync(DEBIAN_YTDLP);
  const quickjs = storedZip({ qjs: Buffer.from('#!/bin/sh\nexit 0\n') });
  const top = path.join(scratch, 'ffmpeg-master-latest-linux64-gpl');
  writeExecutable(path.join(top, 'bin', 'ffmpeg'), `#!/bin/sh\nexec ${SYSTEM_FFMPEG} "$@"\n`);
  await run('tar', ['-cJf', path.join(scratch, 'ffmpeg.tar.xz'), '-C', scratch, path.basename(top)]);
  const ffmpeg = fs.readFileSync(path.join(scratch, 'ffmpeg.tar.xz'));
  // Release hosts are fetched over HTTPS only: a certificate for 127.0.0.1, made here, that
  // the application trusts through the config's ca_file.
  const key = path.join(scratch, 'release.key');
  const cert = path.join(scratch, 'release.pem');
  await run('openssl', [
    'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', key, '-out', cert,
  ]);
  const requests = [];
  const server = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, (request, response) => {
    const { pathname } = new URL(request.url, 'http://127.0.0.1');
    requests.push(pathname);
    const origin = `https://127.0.0.1:${server.address().port}`;
    const files = {
      '/yt-dlp/yt-dlp/releases/latest/download/yt-dlp_linux': ytdlp,
      '/quickjs/binary_releases/LATEST.json': Buffer.from('{"version":"2025-04-26"}'),
      '/quickjs/binary_releases/quickjs-linux-x86_64-2025-04-26.zip': quickjs,
      '/repos/BtbN/FFmpeg-Builds/releases/latest': Buffer.from(
        JSON.stringify({
          assets: [{ name: 'ffmpeg-master-latest-linux64-gpl.tar.xz', browser_download_url: `${origin}/ffmpeg.tar.xz` }],
        }),
      ),
      '/ffmpeg.tar.xz': ffmpeg,
    };
    const body = files[pathname];
    if (!body) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-length': body.length }).end(body);
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return {
    origin: `https://127.0.0.1:${server.address().port}`,
    caFile: cert,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
