// A pseudo-locale for checking layouts: every text of the English catalogue with accented
// letters, 40 % longer and between ⟦ ⟧, so that a clipped or overflowing text shows in a test
// and in the window. Its language tag is the usual one for such a locale; the pages speak it
// when the `language` setting holds that tag (the backend never stores it from the page).
export const PSEUDO_LOCALE = 'qps-ploc';

const ACCENTED: Record<string, string> = {
  a: 'å', b: 'ƀ', c: 'ç', d: 'ð', e: 'é', f: 'ƒ', g: 'ĝ', h: 'ĥ', i: 'î', j: 'ĵ', k: 'ķ', l: 'ļ', m: 'ɱ',
  n: 'ñ', o: 'ö', p: 'þ', q: 'ǫ', r: 'ŕ', s: 'š', t: 'ţ', u: 'û', v: 'ṽ', w: 'ŵ', x: 'ẋ', y: 'ý', z: 'ž',
  A: 'Å', B: 'Ɓ', C: 'Ç', D: 'Ð', E: 'É', F: 'Ƒ', G: 'Ĝ', H: 'Ĥ', I: 'Î', J: 'Ĵ', K: 'Ķ', L: 'Ļ', M: 'Ṁ',
  N: 'Ñ', O: 'Ö', P: 'Þ', Q: 'Ǫ', R: 'Ŕ', S: 'Š', T: 'Ţ', U: 'Û', V: 'Ṽ', W: 'Ŵ', X: 'Ẋ', Y: 'Ý', Z: 'Ž',
};

/** One text of the pseudo-locale: accented, padded to 140 % of its length and bracketed. */
export function pseudoText(text: string): string {
  if (!text.trim()) return text;
  const accented = [...text].map((letter) => ACCENTED[letter] ?? letter).join('');
  const padding = Math.max(1, Math.round(text.length * 0.4) - 2);
  return `⟦${accented}${'·'.repeat(padding)}⟧`;
}

// A precompiled message is a tree: a text part is a node of type 3 with its text in `v`
// (`value` in a development build), and a message without parameters keeps its whole text in
// `s` (`static`); every other node stays as it is.
const TEXT_NODE = 3;

type Tree = unknown;

/** The precompiled catalogue `messages` with every text part turned by `turn`. */
export function mapMessageTexts(messages: Tree, turn: (text: string) => string): Tree {
  if (Array.isArray(messages)) return messages.map((item) => mapMessageTexts(item, turn));
  // An uncompiled text: its parameters stay as they are.
  if (typeof messages === 'string')
    return messages
      .split(/(\{[^}]*\})/)
      .map((part) => (part.startsWith('{') ? part : turn(part)))
      .join('');
  if (!messages || typeof messages !== 'object') return messages;
  const node = messages as Record<string, unknown>;
  const kind = node.t ?? node.type;
  const isCompiled = typeof kind === 'number';
  const turned: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(node)) {
    const isText = key === 's' || key === 'static' || ((key === 'v' || key === 'value') && kind === TEXT_NODE);
    if (isCompiled && isText && typeof value === 'string') turned[key] = turn(value);
    else if (isCompiled && (key === 'loc' || typeof value !== 'object')) turned[key] = value;
    else turned[key] = mapMessageTexts(value, turn);
  }
  return turned;
}
