// The pages' side of the bridge, in the page's own script world. It only talks to the
// isolated bridge world through DOM events on the document; the message handler itself
// is not reachable from here.
(() => {
  if (window.__VIDLARK__) return;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;

  document.addEventListener('vidlark:answer', (event) => {
    const { id, answer } = JSON.parse(event.detail);
    const waiting = pending.get(id);
    if (!waiting) return;
    pending.delete(id);
    let parsed;
    try {
      parsed = JSON.parse(answer);
    } catch (e) {
      waiting.reject(String(answer));
      return;
    }
    if ('error' in parsed) waiting.reject(parsed.error);
    else waiting.resolve(parsed.ok);
  });

  function invoke(command, args = {}) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      const detail = JSON.stringify({ id, command: String(command), args: args ?? {} });
      document.dispatchEvent(new CustomEvent('vidlark:invoke', { detail }));
    });
  }

  function listen(event, handler) {
    let handlers = listeners.get(event);
    if (!handlers) listeners.set(event, (handlers = new Set()));
    const entry = { handler };
    handlers.add(entry);
    return () => handlers.delete(entry);
  }

  // Called by the shell with every event of one main-loop turn, oldest first; each
  // reaches the handlers on its own, so no event is merged or lost.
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

  Object.defineProperty(window, '__VIDLARK__', {
    value: Object.freeze({ invoke, listen, deliver }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
