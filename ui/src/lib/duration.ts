/** "m:ss" with the minutes unfolded (3725 s give "62:05"); nothing for a missing or zero duration. */
export function formatDuration(seconds: number | null | undefined): string {
  if (!seconds) return '';
  const minutes = Math.floor(seconds / 60);
  const rest = Math.floor(seconds % 60);
  return `${minutes}:${String(rest).padStart(2, '0')}`;
}
