import { describe, expect, it } from 'vitest';
import { checkAll, compareCatalogues, placeholders, strayTexts, unusedKeys } from './catalogues.mjs';

describe('the translators check', () => {
  it('names missing keys, keys the source lacks and parameters that differ', () => {
    const source = { home: { title: '新建下载', count: '{count} 个视频', start: '立即下载 ({count})' }, ok: '好' };
    const other = { home: { title: 'New download', count: '{n} videos', start: 'Download ({ count })' }, extra: 'x' };
    expect(compareCatalogues(source, other)).toEqual({
      missing: ['ok'],
      extra: ['extra'],
      placeholdersDiffer: [{ key: 'home.count', source: ['count'], given: ['n'] }],
    });
  });

  it.each([
    { text: 'plain', names: [] },
    { text: '{b} and {a} and {b}', names: ['a', 'b'] },
    { text: '{ spaced }', names: ['spaced'] },
    { text: '%(title)s and %%', names: [] },
  ])('reads the parameters of "$text"', ({ text, names }) => {
    expect(placeholders(text)).toEqual(names);
  });

  it('counts a key as used when quoted, built from its prefix, bare in the splash table or sent by the backend', () => {
    const keys = ['home.title', 'languageNames.en', 'splash.ready', 'errors.notFound', 'home.unused', 'splash.unused'];
    const code = "t('home.title'); t(`languageNames.${code}`);";
    expect(unusedKeys(keys, code, { namespace: 'splash.', code: "say('ready')" })).toEqual(['home.unused', 'splash.unused']);
  });
});

describe('texts outside the catalogues', () => {
  it('names the file and line of Chinese code text and English markup text', () => {
    const file = [
      '<script setup lang="ts">',
      "// 注释里的中文不算",
      "const shown = '下载';",
      "const word = '未安装';",
      '</script>',
      '<template>',
      '  <!-- English in a comment is no text -->',
      '  <p aria-label="Close" :title="t(\'x\')">Vidlark</p>',
      "  <span>{{ t('home.title') }} Hello</span>",
      '</template>',
    ].join('\n');
    expect(strayTexts('Page.vue', file)).toEqual([
      "Page.vue:3: const shown = '下载';",
      'Page.vue:9: Hello',
      'Page.vue:8: aria-label="Close"',
    ]);
  });

  it('finds none in the pages, and the catalogues are complete', () => {
    expect(checkAll()).toEqual([]);
  });
});
