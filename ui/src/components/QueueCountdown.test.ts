import { flushPromises, mount } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import { fakeShell } from '@/testing/fakeShell';
import { useAfterQueueStore } from '@/stores/afterQueue';
import QueueCountdown from './QueueCountdown.vue';

describe('QueueCountdown', () => {
  it('says what comes in how many seconds, and 取消 stops it', async () => {
    const shell = fakeShell({ answers: { get_after_queue: { ok: 'shutdown' }, set_after_queue: { ok: null } } });
    const store = useAfterQueueStore();
    await store.load();
    const wrapper = mount(QueueCountdown);
    shell.emit('queue-emptied', { action: 'shutdown' });
    await flushPromises();
    expect(wrapper.get('[data-testid=queue-countdown-text]').text()).toBe('60 秒后关机');
    await wrapper.get('[data-testid=queue-countdown-cancel]').trigger('click');
    await flushPromises();
    expect(wrapper.find('[data-testid=queue-countdown]').exists()).toBe(false);
    expect(store.choice).toBe('none');
  });

  it('words a refused shut-down with the system’s reason', async () => {
    const shell = fakeShell({ answers: { get_after_queue: { ok: 'sleep' }, power_action: { error: '无法睡眠：Access denied', code: 'queue.sleep_failed', params: { reason: 'Access denied' } } } });
    const store = useAfterQueueStore();
    await store.load();
    const wrapper = mount(QueueCountdown);
    shell.emit('queue-emptied', { action: 'sleep' });
    await store.runNow();
    await flushPromises();
    expect(wrapper.get('[data-testid=power-failure]').text()).toContain('无法睡眠：Access denied');
  });
});
