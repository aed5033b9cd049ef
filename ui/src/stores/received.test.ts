import { describe, expect, it, vi } from 'vitest';
import { fakeShell } from '@/testing/fakeShell';
import { useReceivedStore } from './received';

const none = { ok: { accepted: [], refused: [] } };

describe('received store', () => {
  it('takes what waited before it listened, then what each event announces, each once', async () => {
    const shell = fakeShell({
      answers: {
        'shell:take_received_links': [
          { ok: { accepted: ['https://a.test/1'], refused: [{ text: 'ftp://x', reason: 'not-web-address' }] } },
          { ok: { accepted: ['https://b.test/2', 'https://c.test/3'], refused: [] } },
          none,
        ],
      },
    });
    const store = useReceivedStore();
    await store.initListener();
    expect(store.takePending()).toEqual({ addresses: ['https://a.test/1'], analyse: true });
    expect(store.takePending()).toBeNull();
    shell.emit('links-received', {});
    await vi.waitFor(() => expect(store.pending).toEqual({ addresses: ['https://b.test/2', 'https://c.test/3'], analyse: true }));
    expect(store.refused).toEqual([{ text: 'ftp://x', reason: 'not-web-address' }]);
    store.dismissRefused();
    expect(store.refused).toEqual([]);
  });

  it('keeps listening when a take fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const shell = fakeShell({
      answers: { 'shell:take_received_links': [{ error: 'gone' }, { ok: { accepted: ['https://a.test/1'], refused: [] } }] },
    });
    const store = useReceivedStore();
    await store.initListener();
    expect(store.pending).toBeNull();
    shell.emit('links-received', {});
    await vi.waitFor(() => expect(store.pending).toEqual({ addresses: ['https://a.test/1'], analyse: true }));
  });

  it('a drop fills without analysing, and a usable one clears what an earlier one refused', () => {
    fakeShell();
    const store = useReceivedStore();
    store.drop({ accepted: [], refused: [{ text: 'movie.mp4', reason: 'not-text-file' }] });
    expect(store.pending).toBeNull();
    store.drop({ accepted: ['https://a.test/1'], refused: [] });
    expect(store.takePending()).toEqual({ addresses: ['https://a.test/1'], analyse: false });
    expect(store.refused).toEqual([]);
  });
});
