import { afterEach, beforeEach } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { fakeBackend } from './fakeBackend';

// Each test starts with fresh stores and an unprogrammed backend.
beforeEach(() => {
  setActivePinia(createPinia());
  fakeBackend.reset();
});

afterEach(() => {
  document.documentElement.classList.remove('dark');
});
