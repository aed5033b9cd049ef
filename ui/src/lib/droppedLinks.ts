// What a drop on the main window brings: links, text and .txt files of addresses. Each
// address is held to the check a typed one gets; the rest is listed as refused.

/** A text file larger than this is refused unread: thousands of addresses fit in it. */
export const MAX_DROPPED_FILE_BYTES = 1 << 20;
/** A refused text is shown cut to this many characters. */
const SHOWN_CHARACTERS = 200;

export type DropRefusal = 'not-web-address' | 'not-text-file' | 'unreadable-file';

export interface DroppedLinks {
  accepted: string[];
  refused: { text: string; reason: DropRefusal }[];
}

/** An http(s) address with a host and no spaces, as the address field takes it. */
export function isWebAddress(text: string): boolean {
  if (!/^https?:\/\/[^/\s]/i.test(text) || /\s/.test(text)) return false;
  try {
    const parsed = new URL(text);
    return (parsed.protocol === 'http:' || parsed.protocol === 'https:') && parsed.hostname !== '';
  } catch {
    return false;
  }
}

function shownPart(text: string): string {
  const characters = [...text];
  return characters.length > SHOWN_CHARACTERS ? characters.slice(0, SHOWN_CHARACTERS).join('') + '…' : text;
}

function collect(candidates: string[], into: DroppedLinks): void {
  for (const candidate of candidates) {
    if (!isWebAddress(candidate)) into.refused.push({ text: shownPart(candidate), reason: 'not-web-address' });
    else if (!into.accepted.includes(candidate)) into.accepted.push(candidate);
  }
}

/** The lines of a list (a text/uri-list, or a .txt file): trimmed, blank ones and '#' comments skipped. */
export function listLines(text: string): string[] {
  return text
    .replace(/^\uFEFF/, '')
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '' && !line.startsWith('#'));
}

/**
 * Plain text may be a sentence around its addresses: the addresses are taken, the words left;
 * text without any is refused whole.
 */
export function droppedText(text: string): DroppedLinks {
  const found: DroppedLinks = { accepted: [], refused: [] };
  collect(
    text.split(/\s+/).filter((word) => isWebAddress(word)),
    found,
  );
  if (!found.accepted.length && text.trim()) found.refused.push({ text: shownPart(text.trim()), reason: 'not-web-address' });
  return found;
}

export function droppedList(text: string): DroppedLinks {
  const found: DroppedLinks = { accepted: [], refused: [] };
  collect(listLines(text), found);
  return found;
}

export function isTextFile(name: string): boolean {
  return /\.txt$/i.test(name);
}

export function joinDrops(drops: DroppedLinks[]): DroppedLinks {
  const joined: DroppedLinks = { accepted: [], refused: [] };
  for (const drop of drops) {
    for (const address of drop.accepted) if (!joined.accepted.includes(address)) joined.accepted.push(address);
    joined.refused.push(...drop.refused);
  }
  return joined;
}

/** What a drop's data transfer holds: its files first, else its links, else its text. */
export async function readDrop(transfer: DataTransfer): Promise<DroppedLinks> {
  const files = [...transfer.files];
  if (files.length) {
    const drops = await Promise.all(
      files.map(async (file): Promise<DroppedLinks> => {
        if (!isTextFile(file.name)) return { accepted: [], refused: [{ text: shownPart(file.name), reason: 'not-text-file' }] };
        if (file.size > MAX_DROPPED_FILE_BYTES) return { accepted: [], refused: [{ text: shownPart(file.name), reason: 'unreadable-file' }] };
        try {
          return droppedList(await file.text());
        } catch {
          return { accepted: [], refused: [{ text: shownPart(file.name), reason: 'unreadable-file' }] };
        }
      }),
    );
    return joinDrops(drops);
  }
  const uris = transfer.getData('text/uri-list');
  if (uris) return droppedList(uris);
  return droppedText(transfer.getData('text/plain'));
}
