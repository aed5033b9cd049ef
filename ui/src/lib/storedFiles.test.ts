import { describe, expect, it } from 'vitest';
import type { SetAsideFile } from '@/backend';
import { latestSetAside, unlogged } from './storedFiles';

const moved = (file: string, n: number): SetAsideFile => ({
  file,
  moved_to: `/data/${file}.corrupt-2026010${n}T000000Z`,
  reason: 'stream did not contain valid UTF-8',
  message: `${file} 已另存为 ${n}`,
});

describe('latestSetAside', () => {
  const files = [moved('history.json', 1), moved('settings.json', 2), moved('history.json', 3)];
  it.each([
    ['the newest copy of the file', 'history.json', [], files[2]],
    ['another file', 'settings.json', [], files[1]],
    ['a file never moved', 'jobs.json', [], null],
    ['nothing once the newest is put away', 'history.json', [files[2]!.moved_to], null],
    ['the newest even when an older one was put away', 'history.json', [files[0]!.moved_to], files[2]],
  ])('answers %s', (_case, file, dismissed, expected) => {
    expect(latestSetAside(files, file, new Set(dismissed))).toEqual(expected);
  });
});

describe('unlogged', () => {
  it('keeps only the moves whose line the log lacks, in order', () => {
    const files = [moved('history.json', 1), moved('settings.json', 2), moved('history.json', 3)];
    expect(unlogged(files, [files[1]!.message, 'another line'])).toEqual([files[0], files[2]]);
    expect(unlogged(files, files.map((f) => f.message))).toEqual([]);
  });
});
