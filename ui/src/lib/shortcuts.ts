// The main window's keyboard shortcuts: which key does what, and the list Settings shows.

/**
 * The screens Ctrl+1… switches to. 订阅 came last and took the next number, so the keys
 * learnt for the other four still open what they did.
 */
export const SCREEN_ROUTES = ['home', 'history', 'logs', 'settings', 'subscriptions'] as const;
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

/** The shortcuts as Settings lists them: the keys and the catalogue key of what they do. */
export const SHORTCUT_LIST: { keys: string; words: string }[] = [
  { keys: 'Ctrl+V', words: 'settings.shortcuts.paste' },
  { keys: 'Enter', words: 'settings.shortcuts.analyse' },
  { keys: 'Ctrl+1', words: 'settings.shortcuts.download' },
  { keys: 'Ctrl+2', words: 'settings.shortcuts.history' },
  { keys: 'Ctrl+3', words: 'settings.shortcuts.logs' },
  { keys: 'Ctrl+4', words: 'settings.shortcuts.settings' },
  { keys: 'Ctrl+5', words: 'settings.shortcuts.subscriptions' },
];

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
