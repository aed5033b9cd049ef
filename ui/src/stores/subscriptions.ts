import { defineStore } from 'pinia';
import { computed, ref } from 'vue';
import { backend, type Subscription, type SubscriptionForm } from '@/backend';
import { codedError } from '@/lib/errors';
import { refusalText, type Refusal } from '@/lib/subscriptions';

export const useSubscriptionsStore = defineStore('subscriptions', () => {
  const list = ref<Subscription[]>([]);
  // The last failure of a load or an action, worded when shown.
  const problem = ref<Refusal | null>(null);
  const loadError = computed(() => refusalText(problem.value));
  const checking = ref(new Set<string>());

  function put(subscription: Subscription): void {
    const at = list.value.findIndex((s) => s.id === subscription.id);
    if (at >= 0) list.value[at] = subscription;
    else list.value.push(subscription);
  }

  async function load(): Promise<void> {
    try {
      list.value = await backend.listSubscriptions();
      problem.value = null;
    } catch (error) {
      problem.value = { kind: 'load', error: codedError(error) };
    }
  }

  /** Answers the refusal, or null when it was stored. */
  async function save(form: SubscriptionForm, id?: string): Promise<Refusal | null> {
    try {
      put(id ? await backend.editSubscription(id, form) : await backend.addSubscription(form));
      return null;
    } catch (error) {
      return { kind: 'refused', error: codedError(error) };
    }
  }

  async function setPaused(id: string, paused: boolean): Promise<void> {
    try {
      put(await backend.pauseSubscription(id, paused));
    } catch (error) {
      problem.value = { kind: 'refused', error: codedError(error) };
    }
  }

  async function remove(id: string): Promise<void> {
    try {
      await backend.removeSubscription(id);
      list.value = list.value.filter((s) => s.id !== id);
    } catch (error) {
      problem.value = { kind: 'refused', error: codedError(error) };
    }
  }

  async function checkNow(id: string): Promise<void> {
    checking.value = new Set(checking.value).add(id);
    try {
      put(await backend.checkSubscription(id));
    } catch (error) {
      problem.value = { kind: 'refused', error: codedError(error) };
    } finally {
      const rest = new Set(checking.value);
      rest.delete(id);
      checking.value = rest;
    }
  }

  return { list, loadError, checking, load, save, setPaused, remove, checkNow };
});
