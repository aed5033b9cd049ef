import { createPinia, setActivePinia } from 'pinia';
import { describe, expect, it } from 'vitest';
import type { Settings } from '@/backend';
import { useSettingsStore } from '@/stores/settings';
import table from './settingsDefaults.json';
import { notificationsOn, skipsDownloaded, storedLimit } from './downloadSettings';
import { cookieSettings, embedsMetadata, filenameTemplate, proxyAddress, rateLimit, sponsorblockSettings } from './ytdlpSettings';
import { languageSetting } from './language';
import { closeActionSetting } from './background';

// The backend's test reads the same table, so a default changed on one side only fails.
describe('the defaults of the settings', () => {
  it('are what the page reads from a record of an earlier version and starts with', () => {
    setActivePinia(createPinia());
    const initial = useSettingsStore().settings;
    const earlier: Settings = { download_path: '/d', theme: initial.theme, last_updated: initial.last_updated };
    expect({
      theme: initial.theme,
      last_updated: initial.last_updated,
      max_concurrent_downloads: storedLimit(earlier.max_concurrent_downloads),
      notifications: notificationsOn(earlier.notifications),
      skip_downloaded: skipsDownloaded(earlier.skip_downloaded),
      close_action: closeActionSetting(earlier.close_action),
      cookies: cookieSettings(earlier),
      sponsorblock: sponsorblockSettings(earlier),
      embed_metadata: embedsMetadata(earlier),
      rate_limit: rateLimit(earlier),
      proxy: proxyAddress(earlier),
      filename_template: filenameTemplate(earlier),
      language: languageSetting(earlier),
    }).toEqual(table.defaults);
  });
});
