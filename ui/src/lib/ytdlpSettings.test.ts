import { describe, expect, it } from 'vitest';
import type { Settings } from '@/backend';
import { cookieSettings, embedsMetadata, filenameTemplate, sponsorblockSettings } from './ytdlpSettings';

const earlier: Settings = { download_path: '', theme: 'system', last_updated: null };

describe('the settings of every yt-dlp run', () => {
  it('read as their defaults from a record of an earlier version', () => {
    expect(cookieSettings(earlier)).toEqual({ source: 'none', browser: 'firefox', profile: '', file: '' });
    expect(sponsorblockSettings(earlier)).toEqual({ mode: 'off', categories: ['sponsor'] });
    expect(embedsMetadata(earlier)).toBe(true);
    expect(filenameTemplate(earlier)).toBe('%(title)s.%(ext)s');
  });

  it('read as stored otherwise', () => {
    const stored: Settings = {
      ...earlier,
      cookies: { source: 'file', browser: 'edge', profile: 'p', file: '/c.txt' },
      sponsorblock: { mode: 'remove', categories: [] },
      embed_metadata: false,
      filename_template: '%(id)s.%(ext)s',
    };
    expect(cookieSettings(stored)).toEqual(stored.cookies);
    expect(sponsorblockSettings(stored)).toEqual(stored.sponsorblock);
    expect(embedsMetadata(stored)).toBe(false);
    expect(filenameTemplate(stored)).toBe('%(id)s.%(ext)s');
  });
});
