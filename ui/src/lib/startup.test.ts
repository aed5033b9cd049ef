import { afterEach, describe, expect, it, vi } from 'vitest';
import { recheckWhenShown } from './startup';

function showPage(state: DocumentVisibilityState) {
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
  document.dispatchEvent(new Event('visibilitychange'));
}

describe('recheckWhenShown', () => {
  let unsubscribe = () => {};
  afterEach(() => unsubscribe());

  it.each([
    { name: 'shown after a failed check', state: 'visible' as const, failed: true, rechecks: 1 },
    { name: 'shown after a good check', state: 'visible' as const, failed: false, rechecks: 0 },
    { name: 'hidden after a failed check', state: 'hidden' as const, failed: true, rechecks: 0 },
  ])('$name', ({ state, failed, rechecks }) => {
    const recheck = vi.fn(async () => {});
    unsubscribe = recheckWhenShown(document, () => failed, recheck);
    showPage(state);
    expect(recheck).toHaveBeenCalledTimes(rechecks);
  });

  it('stops after unsubscribing', () => {
    const recheck = vi.fn(async () => {});
    recheckWhenShown(document, () => true, recheck)();
    showPage('visible');
    expect(recheck).not.toHaveBeenCalled();
  });
});
