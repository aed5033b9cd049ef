// The backend module as tests see it: `vi.mock('@/backend', () => import('@/testing/backendMock'))`.
// Every command goes to `fakeBackend`, which the test programs.
import { vi } from 'vitest';
import type * as BackendModule from '../backend';
import { fakeBackend } from './fakeBackend';

const actual = await vi.importActual<typeof BackendModule>('../backend');
const api = actual.createBackend(() => fakeBackend);

export const {
  DOWNLOAD_LOG,
  DOWNLOAD_PROGRESS,
  createBackend,
  toError,
} = actual;
export const {
  invoke,
  listen,
  getSettings,
  saveSettings,
  getHistory,
  clearHistory,
  deleteHistoryItem,
  openInExplorer,
  getYtdlpVersion,
  getQuickjsVersion,
  getFfmpegVersion,
  initYtdlp,
  updateYtdlp,
  updateQuickjs,
  updateFfmpeg,
  fetchMetadata,
  startDragging,
  startDownload,
  fetchImage,
  closeSplash,
  pickFolder,
  openUrl,
} = api;
