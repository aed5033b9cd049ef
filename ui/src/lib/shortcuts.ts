// The main window's keyboard shortcuts: which key does what (Settings lists them from
// sendToWords.ts).

/** The screens Ctrl+1… switches to, in the sidebar's order. */
export const SCREEN_ROUTES = ['home', 'history', 'logs', 'settings'] as const;
export type ScreenRoute = (typeof SCREEN_ROUTES)[number];

export type ShortcutAction = { kind: 'screen'; route: ScreenRoute } | { kind: 'paste' };

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/**
 * What a key press does; null leaves it to the page. `editing` is true while a field has the
 * focus, which keeps its own Ctrl+V.
 */
export function shortcutFor(press: KeyPress, editing: boolean): ShortcutAction | null {
  if (!press.ctrlKey || press.altKey || press.metaKey || press.shiftKey) return null;
  const screen = /^[1-9]$/.test(press.key) ? SCREEN_ROUTES[Number(press.key) - 1] : undefined;
  if (screen) return { kind: 'screen', route: screen };
  if (press.key.toLowerCase() === 'v' && !editing) return { kind: 'paste' };
  return null;
}

/** Whether the focused element takes typing itself. */
export function isEditing(element: Element | null): boolean {
  if (!element) return false;
  if (element instanceof HTMLElement && element.isContentEditable) return true;
  const tag = element.tagName;
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag !== 'INPUT') return false;
  const type = (element as HTMLInputElement).type;
  return !['button', 'checkbox', 'radio', 'range', 'submit', 'reset', 'file', 'color'].includes(type);
}
