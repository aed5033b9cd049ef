// The pages' side of the bridge, in the page's own script world. It reaches the isolated
// bridge world only through the message port that world hands over at document start;
// nothing reachable from page scripts can post to the shell or deliver events.
(() => {
  if (window.__VIDLARK__) return;
  const pending = new Map();
  const listeners = new Map();
  const unsent = [];
  let port = null;
  let nextId = 1;

  function answer(envelope) {
    let parsed;
    try {
      parsed = JSON.parse(envelope);
    } catch (e) {
      return;
    }
    const waiting = pending.get(parsed.id);
    if (!waiting) return;
    pending.delete(parsed.id);
    if ('error' in parsed) waiting.reject(new Error(String(parsed.error)));
    else waiting.resolve(parsed.ok);
  }

  // Every event of one batch reaches the handlers on its own, oldest first, so no event
  // is merged or lost.
  function deliver(batch) {
    for (const [event, payload] of batch) {
      const handlers = listeners.get(event);
      if (!handlers) continue;
      for (const { handler } of [...handlers]) {
        try {
          handler({ event, payload });
        } catch (error) {
          console.error(error);
        }
      }
    }
  }

  // The first hand-over is the bridge's: it is posted before any page script runs, and
  // this listener, added first and capturing, keeps it from every other listener.
  function takePort(event) {
    if (port || event.source !== window || event.data !== 'vidlark:bridge') return;
    if (!event.ports || event.ports.length !== 1) return;
    event.stopImmediatePropagation();
    port = event.ports[0];
    port.onmessage = ({ data }) => {
      if (data && Array.isArray(data.events)) deliver(data.events);
      else if (data && typeof data.answer === 'string') answer(data.answer);
    };
    for (const text of unsent.splice(0)) port.postMessage(text);
  }
  window.addEventListener('message', takePort, true);

  function invoke(command, args = {}) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      const text = JSON.stringify({ id, command: String(command), args: args ?? {} });
      if (port) port.postMessage(text);
      else unsent.push(text);
    });
  }

  function listen(event, handler) {
    let handlers = listeners.get(event);
    if (!handlers) listeners.set(event, (handlers = new Set()));
    const entry = { handler };
    handlers.add(entry);
    return () => handlers.delete(entry);
  }

  Object.defineProperty(window, '__VIDLARK__', {
    value: Object.freeze({ invoke, listen }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
