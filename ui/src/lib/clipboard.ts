// The Download page's offer of an address the user has copied elsewhere.

/** Addresses are compared as the user would see them: the same page, whatever its spaces. */
export function addressKey(text: string): string {
  return text.trim();
}

/**
 * The address a clipboard's text offers, or null: only a lone http(s) address with a host
 * that was not analysed before (it would be offered again after every analysis otherwise).
 */
export function clipboardOffer(text: string | null | undefined, analysed: ReadonlySet<string>): string | null {
  const address = addressKey(text ?? '');
  // "https:///x" would parse with "x" as its host; such text names no page.
  if (!/^https?:\/\/[^/\s]/i.test(address) || /\s/.test(address)) return null;
  let parsed: URL;
  try {
    parsed = new URL(address);
  } catch {
    return null;
  }
  if ((parsed.protocol !== 'http:' && parsed.protocol !== 'https:') || !parsed.hostname) return null;
  return analysed.has(address) ? null : address;
}
