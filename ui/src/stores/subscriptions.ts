import { defineStore } from 'pinia';
import { ref } from 'vue';
import { backend, type Subscription, type SubscriptionForm } from '@/backend';
import { t } from '@/i18n';

function message(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export const useSubscriptionsStore = defineStore('subscriptions', () => {
  const list = ref<Subscription[]>([]);
  const loadError = ref('');
  const checking = ref(new Set<string>());

  function put(subscription: Subscription): void {
    const at = list.value.findIndex((s) => s.id === subscription.id);
    if (at >= 0) list.value[at] = subscription;
    else list.value.push(subscription);
  }

  async function load(): Promise<void> {
    try {
      list.value = await backend.listSubscriptions();
      loadError.value = '';
    } catch (error) {
      loadError.value = t('subscriptions.loadFailed', { reason: message(error) });
    }
  }

  /** Answers the refusal in words, or '' when it was stored. */
  async function save(form: SubscriptionForm, id?: string): Promise<string> {
    try {
      put(id ? await backend.editSubscription(id, form) : await backend.addSubscription(form));
      return '';
    } catch (error) {
      return message(error);
    }
  }

  async function setPaused(id: string, paused: boolean): Promise<void> {
    try {
      put(await backend.pauseSubscription(id, paused));
    } catch (error) {
      loadError.value = message(error);
    }
  }

  async function remove(id: string): Promise<void> {
    try {
      await backend.removeSubscription(id);
      list.value = list.value.filter((s) => s.id !== id);
    } catch (error) {
      loadError.value = message(error);
    }
  }

  async function checkNow(id: string): Promise<void> {
    checking.value = new Set(checking.value).add(id);
    try {
      put(await backend.checkSubscription(id));
    } catch (error) {
      loadError.value = message(error);
    } finally {
      const rest = new Set(checking.value);
      rest.delete(id);
      checking.value = rest;
    }
  }

  return { list, loadError, checking, load, save, setPaused, remove, checkNow };
});
