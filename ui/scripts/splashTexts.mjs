// The splash page loads no framework, so it cannot read the catalogues as the main page does:
// this plugin gives it `virtual:splash-texts`, the few texts it shows in every language, taken
// from the catalogues at build time as plain text with `{name}` parameters, and writes the same
// table into the document's inline script (`__SPLASH_TEXTS__`), which translates the markup
// before the first frame.
import { readdirSync, readFileSync } from 'node:fs';
import { basename, join } from 'node:path';

const ID = 'virtual:splash-texts';
const PLACEHOLDER = '__SPLASH_TEXTS__';
const RESOLVED = `\0${ID}`;
const locales = join(import.meta.dirname, '..', 'src', 'locales');

export function readSplashTexts(folder = locales) {
  const table = {};
  for (const file of readdirSync(folder).filter((name) => name.endsWith('.json')).sort()) {
    const catalogue = JSON.parse(readFileSync(join(folder, file), 'utf8'));
    table[basename(file, '.json')] = catalogue.splash;
  }
  return table;
}

export function splashTexts() {
  return {
    name: 'vidlark-splash-texts',
    resolveId: (id) => (id === ID ? RESOLVED : undefined),
    load(id) {
      if (id !== RESOLVED) return undefined;
      for (const file of readdirSync(locales)) this.addWatchFile(join(locales, file));
      return `export default ${JSON.stringify(readSplashTexts())};`;
    },
    transformIndexHtml(html) {
      if (!html.includes(PLACEHOLDER)) return html;
      // "<" escaped: a text holding "</script>" cannot end the inline script early.
      return html.replace(PLACEHOLDER, () => JSON.stringify(readSplashTexts()).replaceAll('<', '\\u003c'));
    },
  };
}
