import { describe, expect, it } from 'vitest';
import { createBackend, functionName, toError, type Bridge } from './backend';
import protocol from './protocol.json';

function recordingBridge(answer: (command: string) => Promise<unknown>) {
  const calls: Array<[string, unknown]> = [];
  const bridge: Bridge = {
    invoke: (command, args) => {
      calls.push([command, args]);
      return answer(command);
    },
    listen: () => () => {},
  };
  return { calls, api: createBackend(() => bridge) };
}

describe('backend module', () => {
  it.each([
    { name: 'a text (the shell today)', reason: 'Command nope not found', message: 'Command nope not found' },
    { name: 'an Error carrying the text', reason: new Error('disk full'), message: 'disk full' },
    { name: 'an empty text', reason: '', message: '' },
    { name: 'an object with a message', reason: { message: 'bad' }, message: 'bad' },
  ])('turns a rejection with $name into an Error', async ({ reason, message }) => {
    const { api } = recordingBridge(() => Promise.reject(reason));
    const error = await api.getSettings().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toBe(message);
    expect(toError(reason).message).toBe(message);
  });

  it.each([
    { command: 'get_settings', name: 'getSettings' },
    { command: 'get_ytdlp_version', name: 'getYtdlpVersion' },
    { command: 'delete_history_item', name: 'deleteHistoryItem' },
    { command: 'shell:pick_folder', name: 'pickFolder' },
    { command: 'shell:start_drag', name: 'startDrag' },
    { command: 'quit_app', name: 'quitApp' },
  ])('names the page function of $command', ({ command, name }) => {
    expect(functionName(command)).toBe(name);
  });

  it('has one function per declared command, sending the declared argument keys in order', async () => {
    const { calls, api } = recordingBridge(() => Promise.resolve(null));
    const functions = api as unknown as Record<string, (...values: unknown[]) => Promise<unknown>>;
    const declared = Object.entries(protocol.commands).map(([command, entry]) => [command, Object.keys('args' in entry ? entry.args : {})] as const);
    for (const [command, keys] of declared) {
      expect(typeof functions[functionName(command)], command).toBe('function');
      await functions[functionName(command)]!(...keys.map((key) => `value of ${key}`));
    }
    expect(calls).toEqual(
      declared.map(([command, keys]) => [command, Object.fromEntries(keys.map((key) => [key, `value of ${key}`]))]),
    );
  });

  it('sends the arguments the pages pass under their keys', async () => {
    const { calls, api } = recordingBridge(() => Promise.resolve(null));
    const options = { is_audio_only: false, quality: 'best', output_path: '/d', output_format: 'mp4' };
    const video = { id: 'v', title: 't', thumbnail: 'x', duration: 1, uploader: null, url: null };
    const settings = { download_path: '/d', theme: 'dark', last_updated: null };
    await Promise.all([
      api.saveSettings(settings),
      api.deleteHistoryItem('h1'),
      api.openInExplorer('/d'),
      api.fetchMetadata('https://a', true),
      api.startDownload('https://a', options, video),
      api.fetchImage('https://img'),
      api.pickFolder(''),
      api.openUrl('https://site'),
      api.initYtdlp(),
      api.quitApp(),
    ]);
    expect(calls).toEqual([
      ['save_settings', { settings }],
      ['delete_history_item', { id: 'h1' }],
      ['open_in_explorer', { path: '/d' }],
      ['fetch_metadata', { url: 'https://a', parseMixPlaylist: true }],
      ['start_download', { url: 'https://a', options, metadata: video }],
      ['fetch_image', { url: 'https://img' }],
      ['shell:pick_folder', { defaultPath: '' }],
      ['shell:open_url', { url: 'https://site' }],
      ['init_ytdlp', {}],
      ['quit_app', {}],
    ]);
  });
});
