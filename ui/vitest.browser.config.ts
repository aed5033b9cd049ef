import { defineConfig } from 'vitest/config';

// The built pages in Chromium, driven from Node; browser/run.ts sets the folders.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['browser/**/*.browser.ts'],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
