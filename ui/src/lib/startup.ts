// The main page's start-up, in order, each step awaited. The store actions absorb their
// own failures, so every step runs even when an earlier one failed.
export interface StartupSteps {
  loadSettings(): Promise<void>;
  initYtdlp(): Promise<void>;
  initQueueListener(): Promise<void>;
  /** After the listener, so no event of a listed job falls between the two. */
  loadJobs(): Promise<void>;
  initLogsListener(): Promise<void>;
  /** After the jobs: the background checks of followed feeds queue into them. */
  startSubscriptions(): Promise<void>;
}

export async function runStartup(steps: StartupSteps): Promise<void> {
  await steps.loadSettings();
  await steps.initYtdlp();
  await steps.initQueueListener();
  await steps.loadJobs();
  await steps.initLogsListener();
  await steps.startSubscriptions();
}

/**
 * The main page checks the tools while its window is still hidden behind the splash. When that
 * check failed and the splash's 重试 then succeeded, the versions would stay failed for good, so
 * a failed check runs again whenever the page becomes visible. Returns the unsubscribe.
 */
export function recheckWhenShown(doc: Document, failed: () => boolean, recheck: () => Promise<void>): () => void {
  const onVisibilityChange = () => {
    if (doc.visibilityState === 'visible' && failed()) void recheck();
  };
  doc.addEventListener('visibilitychange', onVisibilityChange);
  return () => doc.removeEventListener('visibilitychange', onVisibilityChange);
}
