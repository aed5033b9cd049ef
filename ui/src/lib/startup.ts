// The main page's start-up, in order, each step awaited. The store actions absorb their
// own failures, so every step runs even when an earlier one failed.
export interface StartupSteps {
  loadSettings(): Promise<void>;
  initYtdlp(): Promise<void>;
  initQueueListener(): Promise<void>;
  initLogsListener(): Promise<void>;
}

export async function runStartup(steps: StartupSteps): Promise<void> {
  await steps.loadSettings();
  await steps.initYtdlp();
  await steps.initQueueListener();
  await steps.initLogsListener();
}
