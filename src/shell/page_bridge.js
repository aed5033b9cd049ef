// The page-facing side of the bridge, the same over every shell: window.__VIDLARK__ with
// invoke(command, args), a Promise of the answer, and listen(event, handler), which returns
// the unsubscribe function. Each shell's script wraps this in a function of its own and
// calls installBridge with the one way it has to send a message's text to the shell; it hands
// what the shell sends back to the two functions returned: answer({id, ok} or {id, error})
// and deliver([[event, payload], ...]).
function installBridge(send) {
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;

  // The error's text as its message; a failure that pages word themselves also carries its
  // code, params and the tool's own words.
  function failure(envelope) {
    const error = new Error(String(envelope.error));
    if (typeof envelope.code === 'string') {
      error.code = envelope.code;
      error.params = envelope.params && typeof envelope.params === 'object' ? envelope.params : {};
      error.detail = typeof envelope.detail === 'string' ? envelope.detail : '';
    }
    return error;
  }

  function answer(envelope) {
    if (!envelope || typeof envelope !== 'object') return;
    const waiting = pending.get(envelope.id);
    if (!waiting) return;
    pending.delete(envelope.id);
    if ('error' in envelope) waiting.reject(failure(envelope));
    else waiting.resolve(envelope.ok);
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

  function invoke(command, args = {}) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      send(JSON.stringify({ id, command: String(command), args: args ?? {} }));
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
  return { answer, deliver };
}
