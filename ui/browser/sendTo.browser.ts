import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, shot, startSession, startupAnswers, type FakeDriver, type Session } from './harness';
import { video } from './fixtures';
import type { FakeAnswer } from '../src/testing/fakeBridge';

let session: Session;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

async function open(answers: Record<string, FakeAnswer | FakeAnswer[]> = {}) {
  const opened = await openPage(session, { script: startupAnswers({ fetch_metadata: { ok: video(1) }, ...answers }) });
  await opened.page.getByRole('heading', { name: '新建下载' }).waitFor();
  return opened;
}

const field = (page: Page) => page.getByLabel('链接');

async function callsOf(fake: FakeDriver, command: string) {
  return (await fake.calls()).filter((call) => call.command === command);
}

/** A drop on the window as the engine delivers it: dragover first, then drop, with the data. */
async function drop(page: Page, data: { text?: string; uris?: string; files?: { name: string; text: string }[] }) {
  await page.evaluate((d) => {
    const transfer = new DataTransfer();
    if (d.uris) transfer.setData('text/uri-list', d.uris);
    if (d.text) transfer.setData('text/plain', d.text);
    for (const file of d.files ?? []) transfer.items.add(new File([file.text], file.name));
    const target = document.querySelector('main')!;
    target.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    target.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, data);
}

describe('addresses handed over by a later start', () => {
  it('one shows its card on 下载, whichever screen was open, and nothing downloads', async () => {
    const { page, context, fake } = await open({
      'shell:take_received_links': [
        { ok: { accepted: [], refused: [] } },
        { ok: { accepted: ['https://a.test/1'], refused: [] } },
        { ok: { accepted: [], refused: [] } },
      ],
    });
    await page.getByRole('link', { name: '设置' }).click();
    await page.getByRole('heading', { name: '设置', exact: true }).waitFor();
    await fake.emit('links-received', {});
    await page.getByTestId('metadata-card').waitFor();
    await expect.poll(() => field(page).inputValue()).toBe('https://a.test/1');
    expect((await callsOf(fake, 'fetch_metadata')).map((call) => call.args.url)).toEqual(['https://a.test/1']);
    expect(await callsOf(fake, 'start_download')).toEqual([]);
    await context.close();
  });

  it('several fill the batch field, and the refused are listed with their reason', async () => {
    const { page, context } = await open({
      'shell:take_received_links': [
        {
          ok: {
            accepted: ['https://a.test/1', 'https://b.test/2'],
            refused: [
              { text: 'ftp://x.test/', reason: 'not-web-address' },
              { text: '--verbose', reason: 'unknown-option' },
            ],
          },
        },
        { ok: { accepted: [], refused: [] } },
      ],
    });
    await expect.poll(() => field(page).inputValue()).toBe('https://a.test/1\nhttps://b.test/2');
    const refused = page.getByTestId('refused-links');
    await expect.poll(() => refused.innerText()).toContain('ftp://x.test/');
    expect(await refused.innerText()).toContain('未知的命令行选项');
    await page.getByTestId('metadata-card').waitFor();
    await shot(page, 'download-handed-over');
    await refused.getByRole('button', { name: '知道了' }).click();
    await expect.poll(() => refused.count()).toBe(0);
    await context.close();
  });
});

describe('a drop on the window', () => {
  it('a dropped link fills the field and waits for 解析', async () => {
    const { page, context, fake } = await open();
    await drop(page, { uris: '# from a page\r\nhttps://a.test/1\r\n', text: 'ignored' });
    await expect.poll(() => field(page).inputValue()).toBe('https://a.test/1');
    expect(await callsOf(fake, 'fetch_metadata')).toEqual([]);
    await context.close();
  });

  it('text files fill the batch field and other files are refused, from any screen', async () => {
    const { page, context, fake } = await open();
    await page.getByRole('link', { name: '历史' }).click();
    await drop(page, {
      files: [
        { name: 'list.txt', text: 'https://a.test/1\n# skip\nhttps://b.test/2\nnot an address\n' },
        { name: 'clip.mp4', text: 'x' },
      ],
    });
    await expect.poll(() => field(page).inputValue()).toBe('https://a.test/1\nhttps://b.test/2');
    const refused = await page.getByTestId('refused-links').innerText();
    expect(refused).toContain('clip.mp4');
    expect(refused).toContain('只接受 .txt 文件');
    expect(refused).toContain('not an address');
    expect(await callsOf(fake, 'fetch_metadata')).toEqual([]);
    await context.close();
  });

  it('text without any address fills nothing and says so', async () => {
    const { page, context } = await open();
    await field(page).fill('typed');
    await drop(page, { text: 'hello there' });
    await expect.poll(() => page.getByTestId('refused-links').innerText()).toContain('hello there');
    expect(await field(page).inputValue()).toBe('typed');
    await context.close();
  });
});

describe('keyboard', () => {
  it('Ctrl+1…4 switch screens, Ctrl+V with nothing focused pastes into the field, Enter analyses', async () => {
    const { page, context, fake } = await open({ 'shell:read_clipboard': { ok: 'https://a.test/copied' } });
    await page.keyboard.press('Control+4');
    await page.getByRole('heading', { name: '设置', exact: true }).waitFor();
    await expect.poll(() => page.getByTestId('shortcuts').innerText()).toContain('Ctrl+V');
    await page.keyboard.press('Control+2');
    await page.getByRole('heading', { name: '下载历史' }).waitFor();
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press('Control+v');
    await expect.poll(() => field(page).inputValue()).toBe('https://a.test/copied');
    expect(await callsOf(fake, 'fetch_metadata')).toEqual([]);
    await field(page).press('Enter');
    await page.getByTestId('metadata-card').waitFor();
    await context.close();
  });

  it('Ctrl+V in the field is the field’s own paste', async () => {
    const { page, context, fake } = await open({ 'shell:read_clipboard': { ok: 'https://a.test/copied' } });
    await field(page).focus();
    const before = (await callsOf(fake, 'shell:read_clipboard')).length;
    await page.keyboard.press('Control+v');
    await page.keyboard.press('Control+3');
    await page.getByRole('heading', { name: '运行日志' }).waitFor();
    expect((await callsOf(fake, 'shell:read_clipboard')).length).toBe(before);
    await context.close();
  });

  it('a clicked notification brings the window up on the screen it is about', async () => {
    const { page, context, fake } = await open();
    await page.getByRole('link', { name: '设置' }).click();
    await page.getByRole('heading', { name: '设置', exact: true }).waitFor();
    await fake.emit('show-screen', { screen: 'subscriptions' });
    await page.getByRole('heading', { name: '订阅', exact: true }).waitFor();
    // A name the page does not show from a notification leaves the screen as it is.
    await fake.emit('show-screen', { screen: 'settings' });
    await fake.emit('show-screen', { screen: 'home' });
    await page.getByRole('heading', { name: '新建下载' }).waitFor();
    await context.close();
  });
});
