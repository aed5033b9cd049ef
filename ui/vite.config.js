import { resolve } from 'node:path';
import { defineConfig } from 'vite';

// Two documents: the main page and the splash page. The shell embeds the output.
export default defineConfig({
  base: '/',
  build: {
    target: 'es2022',
    rollupOptions: {
      input: {
        main: resolve(import.meta.dirname, 'index.html'),
        splashscreen: resolve(import.meta.dirname, 'splashscreen.html'),
      },
    },
  },
});
