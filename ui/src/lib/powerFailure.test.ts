import { describe, expect, it } from 'vitest';
import { applyLanguage } from '@/i18n';
import { powerFailureText } from './powerFailure';

describe('power failure text', () => {
  it.each([
    {
      name: 'a refused shut-down in English',
      language: 'en',
      failure: { action: 'shutdown' as const, error: { code: 'queue.power_off_failed', params: { reason: 'Access denied' }, error: '无法关机：Access denied' } },
      text: 'Could not shut down: Access denied',
    },
    {
      name: 'a refused sleep in Chinese',
      language: 'zh-CN',
      failure: { action: 'sleep' as const, error: { code: 'queue.sleep_failed', params: { reason: 'Access denied' }, error: '无法睡眠：Access denied' } },
      text: '无法睡眠：Access denied',
    },
    { name: 'a failure without a code', language: 'en', failure: { action: 'sleep' as const, error: { error: 'Backend unavailable' } }, text: 'Could not sleep: Backend unavailable' },
  ])('$name', ({ language, failure, text }) => {
    applyLanguage(language);
    expect(powerFailureText(failure)).toBe(text);
  });
});
