import { describe, expect, it } from 'vitest';
import { clipboardOffer } from './clipboard';

describe('clipboard offer', () => {
  const analysed = new Set(['https://seen.test/watch?v=1']);
  it.each([
    { name: 'an https address', text: 'https://v.test/watch?v=2', offer: 'https://v.test/watch?v=2' },
    { name: 'an http address with spaces around', text: '  http://v.test/a \n', offer: 'http://v.test/a' },
    { name: 'one analysed before', text: 'https://seen.test/watch?v=1', offer: null },
    { name: 'the same with spaces', text: ' https://seen.test/watch?v=1 ', offer: null },
    { name: 'a file address', text: 'file:///etc/passwd', offer: null },
    { name: 'a script address', text: 'javascript:alert(1)', offer: null },
    { name: 'no host', text: 'https:///path', offer: null },
    { name: 'text around an address', text: 'see https://v.test/a', offer: null },
    { name: 'two addresses', text: 'https://v.test/a\nhttps://v.test/b', offer: null },
    { name: 'plain text', text: '你好', offer: null },
    { name: 'an empty clipboard', text: '', offer: null },
    { name: 'nothing readable', text: null, offer: null },
  ])('$name', ({ text, offer }) => {
    expect(clipboardOffer(text, analysed)).toBe(offer);
  });
});
