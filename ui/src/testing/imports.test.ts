import { describe, expect, it } from 'vitest';

// testing/ is loaded by the development entries alone: a page module that imported it would
// put the fake shell into the shipped pages and close an import circle through backend.ts.
const sources = import.meta.glob<string>(['../**/*.ts', '../**/*.vue', '!../testing/**', '!../**/*.test.ts'], {
  query: '?raw',
  import: 'default',
  eager: true,
});
const DEVELOPMENT_ENTRIES = ['../main.ts', '../splashscreen.ts'];
const IMPORTS_TESTING = /(?:from\s+|import\(\s*)['"][^'"]*\/testing\//;

describe('page modules', () => {
  it('import nothing from testing/ but the development entries', () => {
    expect(Object.keys(sources)).toContain('../backend.ts');
    const importing = Object.entries(sources)
      .filter(([path, text]) => !DEVELOPMENT_ENTRIES.includes(path) && IMPORTS_TESTING.test(text))
      .map(([path]) => path);
    expect(importing).toEqual([]);
  });
});
