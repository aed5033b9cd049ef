import { join, resolve } from 'node:path';

// The page build with the Logs page's virtual list swapped for a list that draws every row.
// VIDLARK_UI_DIR names the ui/ folder whose packages are installed (the build folder's copy,
// or the sources); bare imports of the swapped-in component resolve from there.
const ui = resolve(process.env.VIDLARK_UI_DIR ?? join(import.meta.dirname, '../../ui'));
const pages = (await import(join(ui, 'vite.config.ts'))).default;
export default {
  ...pages,
  root: ui,
  resolve: {
    alias: [
      { find: '@/components/VirtualList.vue', replacement: resolve(import.meta.dirname, 'FullList.vue') },
      { find: '@', replacement: resolve(ui, 'src') },
    ],
    dedupe: ['vue'],
  },
};
