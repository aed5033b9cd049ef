// The only script that can reach the shell's message handler: it runs in a script world
// of its own, in the top frame of the application's own pages. It talks to the page's
// world over a private message channel whose other end only the page's bridge holds, so
// page scripts can neither post to the shell nor forge answers or events.
(() => {
  if (location.protocol !== 'vidlark:') return;
  const handler = window.webkit.messageHandlers.vidlark;
  const channel = new MessageChannel();
  const port = channel.port1;
  const idOf = (text) => {
    try {
      const { id } = JSON.parse(text);
      return Number.isSafeInteger(id) ? id : null;
    } catch (e) {
      return null;
    }
  };
  port.onmessage = ({ data }) => {
    if (typeof data !== 'string') return;
    handler.postMessage(data).then(
      (envelope) => port.postMessage({ answer: envelope }),
      (error) =>
        port.postMessage({
          answer: JSON.stringify({ id: idOf(data), error: String((error && error.message) || error) }),
        }),
    );
  };
  // Visible in this world only; the shell evaluates its deliveries here.
  Object.defineProperty(window, '__vidlarkDeliver', {
    value: (events) => port.postMessage({ events }),
  });
  port.start();
  window.postMessage('vidlark:bridge', '*', [channel.port2]);
})();
