import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { clickedAddress, vidlarkLink } from '../src/link.js';

const source = join(import.meta.dirname, '..', 'src');

describe('the vidlark: link', () => {
  const cases = [
    {
      name: 'the whole address, encoded',
      address: 'https://www.example.com/watch?v=1&list=PL2&t=3',
      link: 'vidlark://add?url=https%3A%2F%2Fwww.example.com%2Fwatch%3Fv%3D1%26list%3DPL2%26t%3D3',
    },
    {
      name: 'the playlist part dropped when asked',
      address: 'https://www.example.com/watch?v=1&list=PL2&index=4&start_radio=1&t=3',
      dropPlaylist: true,
      link: 'vidlark://add?url=https%3A%2F%2Fwww.example.com%2Fwatch%3Fv%3D1%26t%3D3',
    },
    {
      name: 'a playlist of its own stays whole',
      address: 'https://www.example.com/playlist?list=PL2',
      dropPlaylist: true,
      link: 'vidlark://add?url=https%3A%2F%2Fwww.example.com%2Fplaylist%3Flist%3DPL2',
    },
    {
      // As the browser gives it: host in punycode, path and query already percent-encoded.
      name: 'an address holding escapes, plus signs and other scripts',
      address: 'https://例子.test/视频?q=a b+c#t=1',
      link: 'vidlark://add?url=https%3A%2F%2Fxn--fsqu00a.test%2F%25E8%25A7%2586%25E9%25A2%2591%3Fq%3Da%2520b%2Bc%23t%3D1',
    },
  ];
  for (const row of cases) {
    it(row.name, () => {
      const address = new URL(row.address).href;
      assert.equal(vidlarkLink(address, { dropPlaylist: row.dropPlaylist }), row.link);
    });
  }

  it('is made for web addresses only', () => {
    for (const address of ['file:///home/me/v.mp4', 'about:blank', 'blob:https://a.example/1', 'chrome://newtab/', 'javascript:alert(1)', '', undefined]) {
      assert.equal(vidlarkLink(address), null, String(address));
    }
  });
});

describe('the address a menu click is about', () => {
  const page = 'https://a.example/page';
  const cases = [
    { name: 'a link', info: { linkUrl: 'https://a.example/v/1', pageUrl: page }, address: 'https://a.example/v/1' },
    { name: 'a video with its own address', info: { mediaType: 'video', srcUrl: 'https://cdn.example/1.mp4', pageUrl: page }, address: 'https://cdn.example/1.mp4' },
    {
      name: 'a streamed video in an embedded player',
      info: { mediaType: 'video', srcUrl: 'blob:https://player.example/9', frameUrl: 'https://player.example/embed/9', pageUrl: page },
      address: 'https://player.example/embed/9',
    },
    { name: 'a streamed video on the page', info: { mediaType: 'video', srcUrl: 'blob:https://a.example/9', pageUrl: page }, address: page },
    { name: 'the page', info: { pageUrl: page }, address: page },
    { name: 'an image is not looked at', info: { mediaType: 'image', srcUrl: 'https://a.example/i.png', pageUrl: page }, address: page },
  ];
  for (const row of cases) {
    it(row.name, () => assert.equal(clickedAddress(row.info), row.address));
  }
});

describe('the texts', () => {
  const locales = readdirSync(join(source, '_locales'));
  const messages = Object.fromEntries(
    locales.map((locale) => [locale, JSON.parse(readFileSync(join(source, '_locales', locale, 'messages.json'), 'utf8'))]),
  );
  const used = new Set();
  for (const file of ['manifest.json.in', 'background.js', 'options.html', 'options.js']) {
    const text = readFileSync(join(source, file), 'utf8');
    for (const match of text.matchAll(/__MSG_(\w+)__|getMessage\('(\w+)'\)|data-message="(\w+)"/g)) {
      used.add(match[1] ?? match[2] ?? match[3]);
    }
  }

  it('come in Chinese and English', () => assert.deepEqual(locales.sort(), ['en', 'zh_CN']));

  it('exist in every language for every use', () => {
    for (const [locale, table] of Object.entries(messages)) {
      for (const key of used) assert.ok(table[key]?.message, `${locale} lacks ${key}`);
      assert.deepEqual(Object.keys(table).sort(), Object.keys(messages.zh_CN).sort(), locale);
    }
  });
});
