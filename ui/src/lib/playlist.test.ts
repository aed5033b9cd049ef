import { describe, expect, it } from 'vitest';
import { batchAddresses, isMixAddress, stripPlaylistParams, watchPageUrl } from './playlist';

describe('stripPlaylistParams', () => {
  it.each([
    {
      name: 'mix address loses list, index and start_radio',
      input: 'https://www.youtube.com/watch?v=abc&list=RDabc&index=3&start_radio=1',
      output: 'https://www.youtube.com/watch?v=abc',
    },
    {
      name: 'other parameters keep their order',
      input: 'https://www.youtube.com/watch?list=PL1&v=abc&t=42s&pp=x',
      output: 'https://www.youtube.com/watch?v=abc&t=42s&pp=x',
    },
    {
      name: 'every repeated list parameter goes',
      input: 'https://example.org/watch?v=1&list=a&list=b#frag',
      output: 'https://example.org/watch?v=1#frag',
    },
    { name: 'nothing to strip', input: 'https://example.org/v?x=1', output: 'https://example.org/v?x=1' },
    { name: 'text fallback removes the first &list= value', input: 'watch?v=1&list=PL9&index=2', output: 'watch?v=1&index=2' },
    { name: 'text fallback at the end', input: 'v=1&list=PL9', output: 'v=1' },
    { name: 'text fallback skips an empty list value', input: 'v=1&list=&x=2&list=PL', output: 'v=1&list=&x=2' },
    { name: 'text fallback leaves a leading list= alone', input: 'list=PL&v=1', output: 'list=PL&v=1' },
  ])('$name', ({ input, output }) => {
    expect(stripPlaylistParams(input)).toBe(output);
  });
});

describe('batchAddresses', () => {
  it('keeps trimmed single-video lines in order and drops the rest', () => {
    const text = [
      '  https://a.example/watch?v=1  ',
      '',
      'ftp://a.example/watch?v=2',
      'www.example.org/watch?v=3',
      'https://a.example/playlist?list=PL1',
      'https://a.example/watch?v=4&list=RD4',
      'http://b.example/clip',
      'https://a.example/watch?v=1',
      '   ',
    ].join('\n');
    expect(batchAddresses(text)).toEqual([
      'https://a.example/watch?v=1',
      'https://a.example/watch?v=4&list=RD4',
      'http://b.example/clip',
      'https://a.example/watch?v=1',
    ]);
  });
});

describe('addresses', () => {
  it.each([
    { name: 'both parts', text: 'https://x/watch?v=1&list=2', mix: true },
    { name: 'anywhere in the text', text: 'list= and later v=', mix: true },
    { name: 'list only', text: 'https://x/playlist?list=2', mix: false },
    { name: 'video only', text: 'https://x/watch?v=1', mix: false },
  ])('mix address: $name', ({ text, mix }) => {
    expect(isMixAddress(text)).toBe(mix);
  });

  it('builds the watch page of an id', () => {
    expect(watchPageUrl('a b&c')).toBe('https://www.youtube.com/watch?v=a+b%26c');
  });
});
