// The file-name template of the Settings page: the fields a user knows, where a field goes
// in, and what the template makes of a sample video. The template itself is yt-dlp's.
import { t } from '@/i18n';

export const DEFAULT_FILENAME_TEMPLATE = '%(title)s.%(ext)s';

const field = (name: string, token: string) => ({
  get label() {
    return t(`template.fields.${name}`);
  },
  token,
});

export const TEMPLATE_FIELDS: ReadonlyArray<{ readonly label: string; token: string }> = [
  field('title', '%(title)s'),
  field('uploader', '%(uploader)s'),
  field('date', '%(upload_date>%Y-%m-%d)s'),
  field('index', '%(playlist_index)s'),
  field('quality', '%(height)sp'),
];

/** The video the preview names: a third entry of a playlist, in 1080p. */
export const SAMPLE_VIDEO: Record<string, string | number> = {
  get title() {
    return t('template.sampleTitle');
  },
  get uploader() {
    return t('template.sampleUploader');
  },
  upload_date: '20240315',
  playlist_index: 3,
  height: 1080,
  id: 'a1b2c3',
  ext: 'mp4',
};

const EXTENSION = '.%(ext)s';
const SEPARATORS = new Set([' ', '-', '_', '/', '\\', '.', '[', '(', '【', '（']);

/**
 * The template with `token` put in at `at` (the caret), or, without a caret, before the
 * extension; a separator goes between it and a field or word right before it.
 */
export function insertField(template: string, token: string, at: number | null): string {
  let position = at ?? (template.endsWith(EXTENSION) ? template.length - EXTENSION.length : template.length);
  position = Math.max(0, Math.min(position, template.length));
  const before = template.slice(0, position);
  const glue = before && !SEPARATORS.has(before.at(-1)!) ? ' - ' : '';
  return before + glue + token + template.slice(position);
}

// strftime's few directives a date field is written with.
function formatDate(value: string, format: string): string {
  const match = /^(\d{4})(\d{2})(\d{2})$/.exec(value);
  if (!match) return value;
  const [, year, month, day] = match;
  return format.replace(/%([Ymd%])/g, (_, directive: string) =>
    directive === 'Y' ? year! : directive === 'm' ? month! : directive === 'd' ? day! : '%',
  );
}

// One "%(…)X" field: name, then an optional ">date format" or "|default", then the
// conversion with an optional zero-padded width.
const FIELD = /%\(([a-z_]+)(?:>([^)|]*))?(?:\|([^)]*))?\)(0?\d*)([sd])/g;

/** What the template names the sample video's file: yt-dlp's "NA" for a field it lacks. */
export function previewTemplate(template: string, video: Record<string, string | number> = SAMPLE_VIDEO): string {
  return template
    .split('%%')
    .map((part) =>
      part.replace(FIELD, (_, name: string, date: string | undefined, fallback: string | undefined, width: string, kind: string) => {
        const value = video[name];
        if (value === undefined) return fallback ?? 'NA';
        if (date !== undefined) return formatDate(String(value), date);
        if (kind === 'd' && width) return String(value).padStart(Number(width), width.startsWith('0') ? '0' : ' ');
        return String(value);
      }),
    )
    .join('%');
}

// What the backend's save_settings refuses, said while the template is typed. The page
// offers only the fields above; every other form of yt-dlp's template language (a
// replacement "&", a default "|", alternatives, arithmetic, nested fields) can expand to
// ".." or "/" and so leave the folder, and none of it is taken.
export function templatePartRefused(part: string): string {
  return t('template.badPart', { part });
}

const NUMBER_FIELDS = new Set(['playlist_index', 'height']);
const TEXT_FIELDS = new Set(['title', 'uploader', 'upload_date', 'ext']);

// %Y, %m and %d between plain characters, at least one of them, so a date never reads "..".
function isDateFormat(format: string): boolean {
  return /^(?:[^%/\\()|&,+>:*?"<\x00-\x1f]|%[Ymd])*$/.test(format) && /%[Ymd]/.test(format);
}

// The length of the accepted part at the start of `text` (a "%" there), or 0.
function partLength(text: string): number {
  if (text.startsWith('%%')) return 2;
  const field = /^%\(([^)]*)\)(\d*)(?:\.(\d+))?([\s\S]?)/.exec(text);
  if (!field) return 0;
  const [whole, key, width, bound, conversion] = field as unknown as [string, string, string, string | undefined, string];
  let name = key;
  let dated = false;
  const arrow = key.indexOf('>');
  if (arrow >= 0) {
    name = key.slice(0, arrow);
    if (name !== 'upload_date' || !isDateFormat(key.slice(arrow + 1))) return 0;
    dated = true;
  }
  const number = NUMBER_FIELDS.has(name);
  if (!number && !TEXT_FIELDS.has(name)) return 0;
  const plain = !width && bound === undefined;
  if (name === 'ext' && !(plain && conversion === 's')) return 0;
  if (dated && conversion !== 's') return 0;
  const accepted = conversion === 's' || conversion === 'B' || (conversion === 'd' && number && bound === undefined);
  return accepted ? whole.length : 0;
}

// The refused part as written: a field up to its conversion letter, else "%" and what follows.
function refusedPart(text: string): string {
  if (!text.startsWith('%(')) return text.slice(0, 2);
  const field = /^%\([^)]*\)[\d.#\-+ ]*[\s\S]?/.exec(text);
  return field ? field[0] : text;
}

/** Why save_settings would refuse the template, or "" when it takes it. */
export function templateRefusal(template: string): string {
  if (!template) return t('template.empty');
  if (/^[/\\]/.test(template) || /^[A-Za-z]:/.test(template)) return t('template.leaves');
  if (template.split(/[/\\]/).includes('..')) return t('template.leaves');
  for (let at = template.indexOf('%'); at >= 0; at = template.indexOf('%', at)) {
    const rest = template.slice(at);
    const length = partLength(rest);
    if (!length) return templatePartRefused(refusedPart(rest));
    at += length;
  }
  const fileName = template.slice(Math.max(template.lastIndexOf('/'), template.lastIndexOf('\\')) + 1);
  return fileName.includes(EXTENSION) ? '' : t('template.withoutExtension');
}
