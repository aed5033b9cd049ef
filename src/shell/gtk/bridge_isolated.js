// The only script that can reach the shell's message handler: it runs in a script world
// of its own, in the top frame of the application's own pages, and carries invocations
// from the page to the shell and answers back.
(() => {
  if (location.protocol !== 'vidlark:') return;
  const handler = window.webkit.messageHandlers.vidlark;
  const answer = (id, text) =>
    document.dispatchEvent(
      new CustomEvent('vidlark:answer', { detail: JSON.stringify({ id, answer: text }) }),
    );
  document.addEventListener('vidlark:invoke', (event) => {
    if (typeof event.detail !== 'string') return;
    let id;
    try {
      id = JSON.parse(event.detail).id;
    } catch (e) {
      return;
    }
    handler.postMessage(event.detail).then(
      (text) => answer(id, text),
      (error) => answer(id, JSON.stringify({ error: String((error && error.message) || error) })),
    );
  });
})();
