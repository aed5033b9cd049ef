/** Shown in place of a thumbnail that has no address or does not load (AppThumbnail), per palette. */
export const PLACEHOLDER_IMAGE = '/placeholder.png';
export const PLACEHOLDER_IMAGE_DARK = '/placeholder-dark.png';

/** Image hosts the web view cannot show directly; their images come through the backend. */
export const BACKEND_IMAGE_HOSTS = ['instagram.com', 'cdninstagram.com', 'fbcdn.net'] as const;

/** How many image requests of one analysis run at once. */
export const IMAGE_FETCH_LIMIT = 8;

export function needsBackendImage(address: string): boolean {
  return BACKEND_IMAGE_HOSTS.some((host) => address.includes(host));
}

export type FetchImage = (url: string) => Promise<string>;

/** A source an image element can show for `address`; a failed fetch falls back to the address. */
export async function resolveThumbnail(address: string, fetchImage: FetchImage): Promise<string> {
  if (!needsBackendImage(address)) return address;
  try {
    return await fetchImage(address);
  } catch (error) {
    console.error('Thumbnail fetch failed, falling back to URL', error);
    return address;
  }
}

/** Wraps `task` so that at most `limit` of its calls run at a time; the rest wait in order. */
export function limitConcurrency<A, R>(limit: number, task: (arg: A) => Promise<R>): (arg: A) => Promise<R> {
  let running = 0;
  const waiting: Array<() => void> = [];
  return async (arg: A) => {
    if (running >= limit) await new Promise<void>((resolve) => waiting.push(resolve));
    running++;
    try {
      return await task(arg);
    } finally {
      running--;
      waiting.shift()?.();
    }
  };
}

interface WithThumbnail {
  thumbnail?: string | null;
  entries?: WithThumbnail[];
}

/**
 * Replaces the record's thumbnail and then those of all its entries at once by displayable
 * sources. Image requests share one bound so that a long playlist does not open them all together.
 */
export async function resolveRecordThumbnails(
  records: WithThumbnail[],
  fetchImage: FetchImage,
  limit = IMAGE_FETCH_LIMIT,
): Promise<void> {
  const fetchLimited = limitConcurrency(limit, fetchImage);
  const resolveOne = async (holder: WithThumbnail) => {
    if (holder.thumbnail) holder.thumbnail = await resolveThumbnail(holder.thumbnail, fetchLimited);
  };
  await Promise.all(
    records.map(async (record) => {
      await resolveOne(record);
      if (Array.isArray(record.entries)) await Promise.all(record.entries.map(resolveOne));
    }),
  );
}
