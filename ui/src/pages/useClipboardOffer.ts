import { computed, onMounted, onUnmounted, ref, watch } from 'vue';
import { backend } from '@/backend';
import { clipboardOffer } from '@/lib/clipboard';
import { useAnalysisStore } from '@/stores/analysis';

/**
 * The Download page's hint to analyse a copied address. The clipboard is read only while the
 * page is shown and its field is empty: when the page appears, when its window comes back to
 * the front, and when the field is emptied. Its text goes nowhere but into the hint.
 */
export function useClipboardOffer(analyse: () => Promise<void>) {
  const analysis = useAnalysisStore();
  const offered = ref<string | null>(null);
  let reading = 0;

  async function look(): Promise<void> {
    // The main page loads behind the splash, hidden: it reads nothing until it is shown.
    if (analysis.url || document.visibilityState !== 'visible') return;
    const ticket = ++reading;
    let text: string | null = null;
    try {
      text = await backend.readClipboard();
    } catch {
      console.error('Failed to read the clipboard');
    }
    if (ticket === reading) offered.value = clipboardOffer(text, analysis.analysed);
  }

  async function take(): Promise<void> {
    if (!offered.value) return;
    analysis.url = offered.value;
    offered.value = null;
    await analyse();
  }

  const onFocus = () => void look();
  const onVisible = () => {
    if (document.visibilityState === 'visible') void look();
  };
  onMounted(() => {
    window.addEventListener('focus', onFocus);
    document.addEventListener('visibilitychange', onVisible);
    void look();
  });
  onUnmounted(() => {
    window.removeEventListener('focus', onFocus);
    document.removeEventListener('visibilitychange', onVisible);
  });
  watch(
    () => analysis.url,
    (text) => {
      if (!text) void look();
    },
  );

  const offer = computed(() => (analysis.url || analysis.loading ? null : offered.value));
  return { offer, take };
}
