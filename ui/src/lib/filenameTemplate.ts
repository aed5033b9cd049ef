// The file-name template of the Settings page: the fields a user knows, where a field goes
// in, and what the template makes of a sample video. The template itself is yt-dlp's.

export const DEFAULT_FILENAME_TEMPLATE = '%(title)s.%(ext)s';

export const TEMPLATE_FIELDS: { label: string; token: string }[] = [
  { label: '标题', token: '%(title)s' },
  { label: '上传者', token: '%(uploader)s' },
  { label: '日期', token: '%(upload_date>%Y-%m-%d)s' },
  { label: '编号', token: '%(playlist_index)s' },
  { label: '画质', token: '%(height)sp' },
];

/** The video the preview names: a third entry of a playlist, in 1080p. */
export const SAMPLE_VIDEO: Record<string, string | number> = {
  title: '示例视频',
  uploader: '示例频道',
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
