import { resolve } from 'node:path';
import tailwindcss from '@tailwindcss/vite';
import vue from '@vitejs/plugin-vue';
import { defineConfig } from 'vite';
import { protocolTypes } from './scripts/protocolTypes.mjs';
import VueI18nPlugin from '@intlify/unplugin-vue-i18n/vite';
import { splashTexts } from './scripts/splashTexts.mjs';

// Two documents, the main page and the splash page, each with its own script and style
// sheet; the splash page uses no framework, so the first window needs little to paint. The
// shell embeds the output and serves it by path.
export default defineConfig({
  base: '/',
  plugins: [
    protocolTypes(),
    vue(),
    // Catalogues become functions at build time and the runtime-only build is used, so no
    // message is compiled in the page (the content policy forbids eval).
    VueI18nPlugin({
      include: [resolve(import.meta.dirname, 'src/locales/**')],
      runtimeOnly: true,
      compositionOnly: true,
      fullInstall: false,
      strictMessage: false,
      escapeHtml: false,
    }),
    splashTexts(),
    tailwindcss(),
  ],
  resolve: {
    alias: { '@': resolve(import.meta.dirname, 'src') },
  },
  define: {
    __VIDLARK_VERSION__: JSON.stringify(process.env.VIDLARK_VERSION ?? '0.0.0'),
  },
  build: {
    target: 'es2022',
    cssCodeSplit: true,
    // The web view keeps no memory cache (its cache model is the document viewer's), so a
    // preloaded module is fetched a second time when it is imported; imports alone fetch once.
    modulePreload: false,
    rollupOptions: {
      input: {
        main: resolve(import.meta.dirname, 'index.html'),
        splashscreen: resolve(import.meta.dirname, 'splashscreen.html'),
      },
    },
  },
});
