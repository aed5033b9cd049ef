#!/usr/bin/env node
// The translators' check and the pages' text check, in one place:
//  - every catalogue of src/locales/ against the source catalogue (zh-CN.json): keys it lacks,
//    keys it has that the source does not, and texts whose {placeholders} differ;
//  - keys of the source that no page uses (a key under `errors.` is the backend's to send and
//    is never unused);
//  - Chinese text in a page's code, and English text in a page's markup, outside the
//    catalogues, each by file and line.
// `node scripts/catalogues.mjs` prints what it finds and fails when it finds anything.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { basename, join, relative } from 'node:path';

const ui = join(import.meta.dirname, '..');
export const SOURCE_LOCALE = 'zh-CN';
// Filled by the backend's codes; the pages name them only through the code they are sent.
const BACKEND_NAMESPACES = ['errors.'];

/** `{ a: { b: 'x' } }` as `[['a.b', 'x']]`. */
export function flatten(catalogue, prefix = '') {
  return Object.entries(catalogue).flatMap(([key, value]) =>
    value && typeof value === 'object' ? flatten(value, `${prefix}${key}.`) : [[`${prefix}${key}`, String(value)]],
  );
}

/** The named parameters of a text, each once, sorted: "{count} of {total}" → ["count", "total"]. */
export function placeholders(text) {
  return [...new Set([...text.matchAll(/\{\s*(\w+)\s*\}/g)].map((match) => match[1]))].sort();
}

/** What a catalogue lacks, has beyond the source, and where its parameters differ. */
export function compareCatalogues(source, other) {
  const wanted = new Map(flatten(source));
  const given = new Map(flatten(other));
  const missing = [...wanted.keys()].filter((key) => !given.has(key));
  const extra = [...given.keys()].filter((key) => !wanted.has(key));
  const placeholdersDiffer = [...wanted]
    .filter(([key]) => given.has(key))
    .filter(([key, text]) => placeholders(text).join() !== placeholders(given.get(key)).join())
    .map(([key, text]) => ({ key, source: placeholders(text), given: placeholders(given.get(key)) }));
  return { missing, extra, placeholdersDiffer };
}

/**
 * The keys no code names. A key counts as named when it stands quoted in the code, or when a
 * template literal builds it from its prefix (`languageNames.${code}`); `bareKeys` are read
 * without their namespace (the splash page's table).
 */
export function unusedKeys(keys, code, bareKeys = { namespace: '', code: '' }) {
  const quoted = new Set([...code.matchAll(/['"`]([\w.-]+)['"`]/g)].map((match) => match[1]));
  const prefixes = [...code.matchAll(/`([\w.-]+\.)\$\{/g)].map((match) => match[1]);
  const bare = new Set([...bareKeys.code.matchAll(/['"`=]([\w-]+)['"`]/g)].map((match) => match[1]));
  return keys.filter(
    (key) =>
      !quoted.has(key) &&
      !prefixes.some((prefix) => key.startsWith(prefix)) &&
      !BACKEND_NAMESPACES.some((namespace) => key.startsWith(namespace)) &&
      !(bareKeys.namespace && key.startsWith(bareKeys.namespace) && bare.has(key.slice(bareKeys.namespace.length))),
  );
}

const CHINESE = /[\u3400-\u9fff\uf900-\ufaff]/;
// Names that read the same in every language.
const NAMES = new Set(['Vidlark', 'SponsorBlock', 'https://…', 'yt-dlp', 'QuickJS', 'FFmpeg']);
// Words of the protocol that the page compares with and never shows (lib/tools.ts): the version
// commands' fixed answers and the update commands' answers.
const PROTOCOL_WORDS = new Set([
  "'未安装'",
  "'未知'",
  "'已安装'",
  "'yt-dlp 已全新下载'",
  "'yt-dlp 已更新'",
  "'QuickJS 已更新/安装'",
  "'FFmpeg 已安装'",
  "'FFmpeg 已更新'",
]);

function withoutComments(text) {
  // Comments keep their line breaks, so that line numbers stay true.
  const blank = (match) => match.replace(/[^\n]/g, ' ');
  return text
    .replace(/<!--[\s\S]*?-->/g, blank)
    .replace(/\/\*[\s\S]*?\*\//g, blank)
    .replace(/(^|[^:'"`\\])\/\/.*$/gm, (match, before) => before + ' '.repeat(match.length - before.length));
}

function lineOf(text, index) {
  return text.slice(0, index).split('\n').length;
}

/** The texts a page file holds outside the catalogues, as "file:line: text". */
export function strayTexts(file, text) {
  const found = [];
  const code = withoutComments(text);
  code.split('\n').forEach((line, index) => {
    if (!CHINESE.test(line)) return;
    const literals = line.match(/'[^']*'/g) ?? [];
    if (literals.length && literals.every((literal) => PROTOCOL_WORDS.has(literal) || !CHINESE.test(literal))) return;
    found.push(`${file}:${index + 1}: ${line.trim()}`);
  });
  if (file.endsWith('.vue')) {
    const start = code.indexOf('<template>');
    const end = code.lastIndexOf('</template>');
    if (start >= 0 && end > start) {
      const markup = code.slice(start, end).replace(/\{\{[\s\S]*?\}\}/g, (match) => match.replace(/[^\n]/g, ' '));
      for (const match of markup.matchAll(/>([^<>]+)</g)) {
        const words = match[1].trim();
        if (/[A-Za-z]{2}/.test(words) && !NAMES.has(words) && !CHINESE.test(words))
          found.push(`${file}:${lineOf(code, start + match.index)}: ${words}`);
      }
      for (const match of markup.matchAll(/\s(placeholder|aria-label|label|data-tip|title|alt)="([^"]*)"/g)) {
        const words = match[2].trim();
        if (/[A-Za-z]{2}/.test(words) && !NAMES.has(words) && !CHINESE.test(words))
          found.push(`${file}:${lineOf(code, start + match.index)}: ${match[1]}="${words}"`);
      }
    }
  }
  return found;
}

function filesUnder(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? filesUnder(path) : [path];
  });
}

/** The page files whose texts must come from the catalogues: not tests, fakes or generated types. */
export function pageFiles(root = join(ui, 'src')) {
  return filesUnder(root).filter(
    (path) =>
      /\.(ts|vue)$/.test(path) &&
      !/\.test\.ts$/.test(path) &&
      !path.includes(`${join(root, 'testing')}`) &&
      !path.endsWith('.gen.ts') &&
      !path.endsWith('.d.ts'),
  );
}

export function readCatalogues(folder = join(ui, 'src', 'locales')) {
  return Object.fromEntries(
    readdirSync(folder)
      .filter((name) => name.endsWith('.json'))
      .map((name) => [basename(name, '.json'), JSON.parse(readFileSync(join(folder, name), 'utf8'))]),
  );
}

/** Every problem of the catalogues and the pages, as lines for a person; empty when none. */
export function checkAll() {
  const catalogues = readCatalogues();
  const source = catalogues[SOURCE_LOCALE];
  const problems = [];
  for (const [locale, catalogue] of Object.entries(catalogues)) {
    if (locale === SOURCE_LOCALE) continue;
    const { missing, extra, placeholdersDiffer } = compareCatalogues(source, catalogue);
    for (const key of missing) problems.push(`${locale}: missing ${key}`);
    for (const key of extra) problems.push(`${locale}: not in ${SOURCE_LOCALE}: ${key}`);
    for (const { key, source: wanted, given } of placeholdersDiffer)
      problems.push(`${locale}: ${key} has {${given.join('}, {')}} where ${SOURCE_LOCALE} has {${wanted.join('}, {')}}`);
  }
  const files = pageFiles();
  const code = files.map((path) => readFileSync(path, 'utf8')).join('\n');
  const splash = ['src/splash/page.ts', 'src/lib/splash.ts', 'splashscreen.html']
    .map((path) => readFileSync(join(ui, path), 'utf8'))
    .join('\n');
  const keys = flatten(source).map(([key]) => key);
  for (const key of unusedKeys(keys, code, { namespace: 'splash.', code: splash })) problems.push(`${SOURCE_LOCALE}: unused ${key}`);
  for (const path of files) problems.push(...strayTexts(relative(ui, path), readFileSync(path, 'utf8')));
  return problems;
}

if (process.argv[1] && import.meta.filename === process.argv[1]) {
  const problems = checkAll();
  for (const problem of problems) console.log(problem);
  console.log(problems.length ? `${problems.length} problems` : 'catalogues complete, no text outside them');
  process.exit(problems.length ? 1 : 0);
}
