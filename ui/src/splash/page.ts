// The splash page without a framework: its first state is static markup in
// splashscreen.html, so the window paints before any script has run; this module moves it
// through checking, downloading, ready and failed.
import { backend, type ToolInstallProgress } from '@/backend';
import { progressFraction, progressText, splashSayer, startupFailure, toldLanguage, type Say, type SplashKey } from '@/lib/splash';
import { resolveLanguage, systemLanguages } from '@/lib/language';
import SPLASH_TEXTS from 'virtual:splash-texts';

const HAND_OVER_DELAY_MS = 800;
const COPIED_FEEDBACK_MS = 1500;

interface SplashState {
  /** The status line in the language shown. */
  status: (say: Say) => string;
  ready: boolean;
  failed: boolean;
  cause: string;
  download: ToolInstallProgress | null;
}

function fromTemplate(id: string): HTMLElement | SVGElement {
  const template = document.getElementById(id);
  const node = template instanceof HTMLTemplateElement ? template.content.firstElementChild : null;
  if (!node) throw new Error(`splash template ${id} missing`);
  return node.cloneNode(true) as HTMLElement | SVGElement;
}

function required<T extends Element>(root: ParentNode, selector: string): T {
  const found = root.querySelector<T>(selector);
  if (!found) throw new Error(`splash element ${selector} missing`);
  return found;
}

/** Gives `element` the classes of the state it is in and takes those of the other away. */
function classesFor(element: Element, failed: boolean, whenFailed: string, otherwise: string): void {
  element.classList.remove(...(failed ? otherwise : whenFailed).split(' '));
  element.classList.add(...(failed ? whenFailed : otherwise).split(' '));
}

/** Swaps the node shown in one place: `current` goes, `wanted` (if any) is put in with `insert`. */
function keep(current: Element | null, wanted: Element | null, insert: (node: Element) => void): Element | null {
  if (current === wanted) return current;
  current?.remove();
  if (wanted) insert(wanted);
  return wanted;
}

async function copyText(text: string, fallbackSource: Element): Promise<boolean> {
  try {
    if (navigator.clipboard) {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch {
    // Refused (no permission, no focus): copying the selection below still works.
  }
  const selection = window.getSelection();
  if (!selection) return false;
  selection.selectAllChildren(fallbackSource);
  return document.execCommand('copy');
}

/** Puts the texts of the static markup (`data-i18n`, `data-i18n-label`) in the language shown. */
function translateMarkup(root: ParentNode, say: Say): void {
  for (const node of root.querySelectorAll<HTMLElement>('[data-i18n]')) node.textContent = say(node.dataset.i18n as SplashKey);
  for (const node of root.querySelectorAll<HTMLElement>('[data-i18n-label]')) {
    const text = say(node.dataset.i18nLabel as SplashKey);
    node.setAttribute('aria-label', text);
    if (node.hasAttribute('title')) node.setAttribute('title', text);
  }
}

export function mountSplash(root: HTMLElement): void {
  const page = required<HTMLElement>(root, '[data-testid=splash]');
  const mark = required<HTMLElement>(page, '[data-part=mark]');
  const title = required<HTMLElement>(page, '[data-part=title]');
  const status = required<HTMLElement>(page, '[data-testid=splash-status]');
  const statusRow = status.parentElement!;

  const cloud = required<SVGElement>(mark, '[data-testid=splash-cloud]');
  const alert = fromTemplate('splash-alert');
  const spinner = required<SVGElement>(statusRow, '[data-testid=splash-spinner]');
  const ready = fromTemplate('splash-ready');
  const download = fromTemplate('splash-download');
  const downloadText = required<HTMLElement>(download, '[data-testid=splash-download-text]');
  const downloadBar = required<HTMLElement>(download, '[data-testid=splash-download-bar]');
  const failure = fromTemplate('splash-failure');
  const causeBox = required<HTMLElement>(failure, '[data-part=cause-box]');
  const cause = required<HTMLElement>(failure, '[data-testid=splash-cause]');
  const copy = required<HTMLButtonElement>(failure, '[data-testid=splash-copy]');

  let shownIcon: Element | null = cloud;
  let shownMarker: Element | null = spinner;
  let shownDownload: Element | null = null;
  let shownBar: Element | null = downloadBar;
  let shownFailure: Element | null = null;
  let shownCauseBox: Element | null = causeBox;

  const fixed = (key: SplashKey) => (say: Say) => say(key);
  const state: SplashState = { status: fixed('initial'), ready: false, failed: false, cause: '', download: null };
  let checking = false;
  let copiedShown = false;
  // The language the markup and its templates are written in; the document's inline script
  // may have put the visible markup in another one already.
  let language = 'zh-CN';
  let say: Say = splashSayer(SPLASH_TEXTS[language]!);

  function render(): void {
    const { failed } = state;
    // The failed state needs room for the cause and the buttons in the small window; its
    // mark turns to the error colour.
    classesFor(page, failed, 'p-5', 'p-8');
    classesFor(mark, failed, 'mb-3 size-14 bg-red-500', 'mb-6 size-20 bg-blue-600');
    classesFor(title, failed, 'mb-2', 'mb-6');
    shownIcon = keep(shownIcon, failed ? alert : cloud, (icon) => mark.append(icon));

    const marker = failed ? null : state.ready ? ready : spinner;
    shownMarker = keep(shownMarker, marker, (node) => statusRow.prepend(node));
    status.textContent = state.status(say);
    classesFor(status, failed, 'text-red-600', 'text-gray-600');

    const progress = failed ? null : state.download;
    shownDownload = keep(shownDownload, progress ? download : null, (node) => statusRow.after(node));
    if (progress) {
      downloadText.textContent = progressText(progress, say);
      const fraction = progressFraction(progress);
      shownBar = keep(shownBar, fraction === null ? null : downloadBar, (node) => download.append(node));
      if (fraction !== null) {
        downloadBar.setAttribute('aria-valuenow', String(Math.floor(fraction * 100)));
        (downloadBar.firstElementChild as HTMLElement).style.width = `${fraction * 100}%`;
      }
    }

    shownFailure = keep(shownFailure, failed ? failure : null, (node) => page.append(node));
    shownCauseBox = keep(shownCauseBox, state.cause ? causeBox : null, (node) => failure.prepend(node));
    cause.textContent = state.cause;
  }

  async function check(): Promise<void> {
    if (checking) return;
    checking = true;
    Object.assign(state, { status: fixed('checking'), ready: false, failed: false, cause: '', download: null });
    render();
    try {
      await backend.initYtdlp();
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error ?? '');
      const status = (speak: Say) => startupFailure(message, speak).status;
      Object.assign(state, { status, cause: message, failed: true });
      render();
      return;
    } finally {
      checking = false;
    }
    Object.assign(state, { status: fixed('ready'), ready: true, download: null });
    render();
    setTimeout(() => {
      backend.closeSplash().catch(() => {});
    }, HAND_OVER_DELAY_MS);
  }

  let copiedTimer: ReturnType<typeof setTimeout> | undefined;
  function showCopied(): void {
    const [copyIcon, copiedIcon] = [...copy.querySelectorAll('svg')];
    copyIcon?.classList.add('hidden');
    copiedIcon?.classList.remove('hidden');
    copiedShown = true;
    copy.setAttribute('aria-label', say('copied'));
    clearTimeout(copiedTimer);
    copiedTimer = setTimeout(() => {
      copyIcon?.classList.remove('hidden');
      copiedIcon?.classList.add('hidden');
      copiedShown = false;
      copy.setAttribute('aria-label', say('copy'));
    }, COPIED_FEEDBACK_MS);
  }

  // The window has no title bar: the page is its handle, apart from its buttons and the
  // cause, which the user may select.
  page.addEventListener('mousedown', (event) => {
    if ((event.target as Element | null)?.closest('button, [data-testid=splash-cause]')) return;
    if (event.button === 0) backend.startDrag().catch(() => {});
  });
  required<HTMLButtonElement>(failure, '[data-testid=splash-retry]').addEventListener('click', () => void check());
  required<HTMLButtonElement>(failure, '[data-testid=splash-quit]').addEventListener('click', () => {
    backend.quitApp().catch(() => {});
  });
  copy.addEventListener('click', () => {
    void copyText(state.cause, cause).then((copied) => copied && showCopied());
  });

  try {
    backend.listen('tool-install-progress', (progress) => {
      if (!checking) return;
      state.download = progress;
      render();
    });
  } catch {
    // Without the progress the check still runs; the status line says what happens.
  }
  function speak(chosen: string): void {
    if (chosen === language || !SPLASH_TEXTS[chosen]) return;
    language = chosen;
    say = splashSayer(SPLASH_TEXTS[chosen]!);
    document.documentElement.lang = chosen;
    translateMarkup(document, say);
    for (const part of [alert, ready, download, failure]) translateMarkup(part, say);
    if (copiedShown) copy.setAttribute('aria-label', say('copied'));
    render();
  }

  // The shell resolved the stored setting against the system's languages as its own dialogs
  // do; the splash does not second-guess it, so it never changes language while shown.
  const told = toldLanguage(location.search, Object.keys(SPLASH_TEXTS));
  if (told) speak(told);
  else
    backend
      .getSettings()
      .then((settings) => speak(resolveLanguage(settings.language, systemLanguages())))
      .catch(() => speak(resolveLanguage('system', systemLanguages())));
  void check();
}
