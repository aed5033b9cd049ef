import { afterEach, beforeEach } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { fakeShell } from './fakeShell';
import { applyLanguage } from '@/i18n';

// Each test starts with fresh stores and an unprogrammed shell.
// The tests are written for a Chinese system; a test of another language sets it itself.
beforeEach(() => {
  Object.defineProperty(navigator, 'languages', { value: ['zh-CN', 'zh'], configurable: true });
  applyLanguage('system');
  setActivePinia(createPinia());
  fakeShell();
});

afterEach(() => {
  document.documentElement.classList.remove('dark');
});
