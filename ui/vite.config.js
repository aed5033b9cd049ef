import { resolve } from 'node:path';
import { defineConfig } from 'vite';

// Two documents: the main page and the splash page. The shell embeds the output.
export default defineConfig({
  base: '/',
  // The build passes the project's version; a bare `vite` run shows 0.0.0.
  define: { __VIDLARK_VERSION__: JSON.stringify(process.env.VIDLARK_VERSION ?? '0.0.0') },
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
