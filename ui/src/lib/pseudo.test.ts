import { describe, expect, it } from 'vitest';
import { applyLanguage, i18n, t } from '@/i18n';
import { mapMessageTexts, pseudoText } from './pseudo';

describe('the pseudo-locale', () => {
  it.each([
    { text: 'Download', shown: '⟦Ðöŵñļöåð·⟧' },
    { text: 'Go', shown: '⟦Ĝö·⟧' },
    { text: '', shown: '' },
  ])('turns "$text" into "$shown"', ({ text, shown }) => {
    expect(pseudoText(text)).toBe(shown);
  });

  it('is at least 40 % longer than the text it stands for', () => {
    const text = 'Downloads at once must be a whole number from 1 to 10';
    expect(pseudoText(text).length).toBeGreaterThanOrEqual(Math.round(text.length * 1.4));
  });

  it('turns the texts of precompiled messages and keeps their parameters and plurals', () => {
    applyLanguage('qps-ploc');
    expect(i18n.global.locale.value).toBe('qps-ploc');
    expect(t('home.title')).toBe(pseudoText('New download'));
    expect(t('home.videoCount', { count: 3 }, 3)).toContain('3');
    expect(t('home.videoCount', { count: 3 }, 3)).toContain(pseudoText(' videos'));
    expect(t('settings.toolError', { tool: 'FFmpeg', reason: 'x' })).toBe(`FFmpeg${pseudoText(' error: ')}x`);
    expect(document.documentElement.lang).toBe('en');
  });

  it('leaves what is no text alone', () => {
    const tree = { a: { t: 0, b: { t: 2, i: [{ t: 4, k: 'count' }, { t: 3, v: ' videos' }] } } };
    expect(mapMessageTexts(tree, (text) => text.toUpperCase())).toEqual({
      a: { t: 0, b: { t: 2, i: [{ t: 4, k: 'count' }, { t: 3, v: ' VIDEOS' }] } },
    });
  });
});
