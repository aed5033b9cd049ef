import { describe, expect, it } from 'vitest';
import { droppedList, droppedText, isWebAddress, joinDrops, readDrop } from './droppedLinks';

describe('dropped links', () => {
  it.each([
    { text: 'https://a.test/v?x=1', ok: true },
    { text: 'http://127.0.0.1:8080/v', ok: true },
    { text: 'https:///x', ok: false },
    { text: 'ftp://a.test/', ok: false },
    { text: 'javascript:alert(1)', ok: false },
    { text: 'https://a.test/two words', ok: false },
  ])('checks $text as a typed address', ({ text, ok }) => {
    expect(isWebAddress(text)).toBe(ok);
  });

  it.each([
    {
      name: 'addresses inside a sentence, each once',
      text: 'see https://a.test/1 and https://b.test/2 or https://a.test/1',
      expected: { accepted: ['https://a.test/1', 'https://b.test/2'], refused: [] },
    },
    { name: 'text with no address', text: 'just words', expected: { accepted: [], refused: [{ text: 'just words', reason: 'not-web-address' }] } },
    { name: 'nothing', text: '  ', expected: { accepted: [], refused: [] } },
  ])('plain text: $name', ({ text, expected }) => {
    expect(droppedText(text)).toEqual(expected);
  });

  it('a list skips comments and blank lines and refuses each bad line', () => {
    expect(droppedList('\uFEFF# mine\r\nhttps://a.test/1\r\n\r\n  https://b.test/2  \nfile:///etc/passwd\n')).toEqual({
      accepted: ['https://a.test/1', 'https://b.test/2'],
      refused: [{ text: 'file:///etc/passwd', reason: 'not-web-address' }],
    });
  });

  it('a refused text is shown cut', () => {
    const [refused] = droppedText('x'.repeat(500)).refused;
    expect(refused!.text).toHaveLength(201);
  });

  it('joins drops without taking an address twice', () => {
    expect(joinDrops([droppedList('https://a.test/1'), droppedList('https://a.test/1\nnope')])).toEqual({
      accepted: ['https://a.test/1'],
      refused: [{ text: 'nope', reason: 'not-web-address' }],
    });
  });

  it('reads .txt files and refuses other files, ahead of any text', async () => {
    const transfer = {
      files: [new File(['https://a.test/1\n'], 'list.TXT'), new File(['x'], 'movie.mp4')],
      getData: () => 'https://ignored.test/',
    } as unknown as DataTransfer;
    expect(await readDrop(transfer)).toEqual({ accepted: ['https://a.test/1'], refused: [{ text: 'movie.mp4', reason: 'not-text-file' }] });
  });

  it('takes a link list before plain text', async () => {
    const data: Record<string, string> = { 'text/uri-list': 'https://a.test/1\r\n', 'text/plain': 'other' };
    const transfer = { files: [], getData: (type: string) => data[type] ?? '' } as unknown as DataTransfer;
    expect(await readDrop(transfer)).toEqual({ accepted: ['https://a.test/1'], refused: [] });
  });
});
