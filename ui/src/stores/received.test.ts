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
    expect(store.takePending()).toEqual(['https://a.test/1']);
    expect(store.takePending()).toBeNull();
    shell.emit('links-received', {});
    await vi.waitFor(() => expect(store.pending).toEqual(['https://b.test/2', 'https://c.test/3']));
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
    await vi.waitFor(() => expect(store.pending).toEqual(['https://a.test/1']));
  });
});
