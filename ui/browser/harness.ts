import { existsSync, mkdirSync } from 'node:fs';
import { delimiter, join, resolve } from 'node:path';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { onTestFinished } from 'vitest';
import type { CommandName, EventName } from '../src/backend';
import { installFakeBridge, type FakeAnswer, type FakeCall, type FakeScript } from '../src/testing/fakeBridge';
export { startupAnswers } from '../src/testing/answers';
import { serveFolder, type StaticServer } from './server';

// The built pages in the system's Chromium (never a downloaded browser), served from
// 127.0.0.1, with a fake shell bridge injected before any page script runs.

function findChromium(): string {
  const named = process.env.VIDLARK_CHROMIUM;
  if (named) return named;
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = join(folder, name);
      if (existsSync(candidate)) return candidate;
    }
  }
  throw new Error('Chromium not found on PATH (scripts/setup installs it)');
}

function isRoot(): boolean {
  return typeof process.getuid === 'function' && process.getuid() === 0;
}

export const distDir = resolve(process.env.VIDLARK_UI_DIST ?? join(import.meta.dirname, '..', 'dist'));
// Screenshots belong to a build, never to the sources: by default the repository's build/.
export const shotsDir = resolve(process.env.VIDLARK_SHOTS ?? join(import.meta.dirname, '..', '..', 'build', 'screenshots'));

export interface Session {
  browser: Browser;
  server: StaticServer;
  close(): Promise<void>;
}

export async function startSession(): Promise<Session> {
  if (!existsSync(join(distDir, 'index.html'))) throw new Error(`No built pages in ${distDir}`);
  const server = await serveFolder(distDir);
  const browser = await chromium.launch({
    executablePath: findChromium(),
    // Chromium's sandbox refuses to run as root; elsewhere it stays on.
    args: isRoot() ? ['--no-sandbox'] : [],
  });
  return {
    browser,
    server,
    close: async () => {
      await browser.close();
      await server.close();
    },
  };
}

export interface OpenOptions {
  path?: string;
  script?: FakeScript;
  width?: number;
  height?: number;
  colorScheme?: 'light' | 'dark';
  /** The page's timers run on Playwright's clock, which a test can move on (`page.clock.runFor`). */
  fakeClock?: boolean;
  /** The browser's languages; the suite is written for a Chinese system unless a case says otherwise. */
  locale?: string;
  /** Runs before the page opens: init scripts and routes of the case's own. */
  prepare?: (context: BrowserContext) => Promise<void>;
}

export interface OpenedPage {
  page: Page;
  context: BrowserContext;
  fake: FakeDriver;
}

export async function openPage(session: Session, options: OpenOptions = {}): Promise<OpenedPage> {
  const context = await session.browser.newContext({
    viewport: { width: options.width ?? 1300, height: options.height ?? 900 },
    colorScheme: options.colorScheme ?? 'light',
    locale: options.locale ?? 'zh-CN',
  });
  await context.addInitScript(installFakeBridge, options.script ?? {});
  await context.addInitScript(withoutTransitions);
  if (options.fakeClock) await context.clock.install();
  await options.prepare?.(context);
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error));
  // Every case leaves a picture of where it ended, then its page goes.
  onTestFinished(async ({ task }) => {
    await shot(page, `${task.file.name.replace(/^.*\//, '').replace(/\.browser\.ts$/, '')}--${task.name}`).catch(() => {});
    await context.close();
  });
  await page.goto(session.server.origin + (options.path ?? '/'));
  return { page, context, fake: new FakeDriver(page) };
}

// Transitions would make every check of a colour, a width or a position depend on when it is
// read; the suite turns them off, so the page shows each state at once and a test polls for it.
// An adopted sheet needs no <head>, which does not exist yet when init scripts run.
function withoutTransitions(): void {
  const sheet = new CSSStyleSheet();
  sheet.replaceSync('*, *::before, *::after { transition: none !important; }');
  document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
}

/** The test's side of the fake bridge inside the page. */
export class FakeDriver {
  constructor(private page: Page) {}

  calls(): Promise<FakeCall[]> {
    return this.page.evaluate(() => window.__VIDLARK_FAKE__!.calls);
  }

  async commands(): Promise<string[]> {
    return (await this.calls()).map((call) => call.command);
  }

  subscriptions(): Promise<Record<string, number>> {
    return this.page.evaluate(() => ({ ...window.__VIDLARK_FAKE__!.subscriptions }));
  }

  emit(event: EventName, payload: unknown): Promise<void> {
    return this.page.evaluate((a: { event: EventName; payload: unknown }) => window.__VIDLARK_FAKE__!.emit(a.event, a.payload), {
      event,
      payload,
    });
  }

  emitMany(event: EventName, payloads: unknown[]): Promise<void> {
    return this.page.evaluate(
      (a: { event: EventName; payloads: unknown[] }) => window.__VIDLARK_FAKE__!.emitMany(a.event, a.payloads),
      { event, payloads },
    );
  }

  release(command: CommandName, answer: FakeAnswer): Promise<boolean> {
    return this.page.evaluate(
      (a: { command: CommandName; answer: FakeAnswer }) => window.__VIDLARK_FAKE__!.release(a.command, a.answer),
      { command, answer },
    );
  }

  /** Resolves once the page has had the answers to `count` calls of `command`. */
  async answered(command: CommandName, count = 1): Promise<void> {
    await this.page.waitForFunction(
      (a: { command: CommandName; count: number }) =>
        window.__VIDLARK_FAKE__!.calls.filter((call) => call.command === a.command && call.answered).length >= a.count,
      { command, count },
    );
  }

  held(command: CommandName): Promise<number> {
    return this.page.evaluate((c: CommandName) => window.__VIDLARK_FAKE__!.held(c), command);
  }
}

/** Saves a screenshot of the page under the screenshots folder. */
export async function shot(page: Page, name: string): Promise<void> {
  mkdirSync(shotsDir, { recursive: true });
  const file = name.replace(/[^\p{L}\p{N}-]+/gu, '-').replace(/^-+|-+$/g, '');
  // Chromium now and then refuses a capture on a loaded machine; a second try succeeds.
  for (let attempt = 1; ; attempt++) {
    try {
      await page.screenshot({ path: join(shotsDir, `${file}.png`) });
      return;
    } catch (error) {
      if (attempt === 3) throw error;
      await page.waitForTimeout(250);
    }
  }
}

/** Reads a field of one of the page's stores (through the mounted app). */
export function storeField<T>(page: Page, store: string, field: string): Promise<T> {
  return page.evaluate(
    ({ store, field }) => {
      const host = document.querySelector('#app') as unknown as {
        __vue_app__: { config: { globalProperties: { $pinia: { _s: Map<string, Record<string, unknown>> } } } };
      };
      return host.__vue_app__.config.globalProperties.$pinia._s.get(store)?.[field] as never;
    },
    { store, field },
  );
}

/** Resolves once the page has subscribed to `event`. */
export async function waitForSubscription(page: Page, event: string): Promise<void> {
  await page.waitForFunction((e) => (window.__VIDLARK_FAKE__?.subscriptions[e] ?? 0) > 0, event);
}
