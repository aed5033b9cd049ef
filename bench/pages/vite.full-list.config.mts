import { resolve } from 'node:path';
import pages from '../../ui/vite.config.ts';

// The page build with the Logs page's virtual list swapped for a list that draws every row.
// Bare imports of the swapped-in component resolve from ui/, where the packages are.
const ui = resolve(import.meta.dirname, '../../ui');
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
