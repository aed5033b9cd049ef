// Helpers the tests call through scripts sent to the probe host.
window.collected = {};
window.collect = (event) => {
  const seen = (window.collected[event] = []);
  return window.__VIDLARK__.listen(event, ({ payload }) => seen.push(payload.seq));
};
window.outcome = (name, promise) =>
  promise.then(
    (value) => window.__probe.report({ name, ok: value === undefined ? null : value }),
    // Rejections are Error objects carrying the command's text.
    (error) =>
      window.__probe.report(
        error instanceof Error ? { name, error: error.message } : { name, notAnError: String(error) },
      ),
  );

// When this page's scripts first ran and when it had loaded, on the clock all pages share.
window.__probe.report({ started: location.pathname, at: Date.now() });
addEventListener('load', () => window.__probe.report({ loaded: location.pathname, at: Date.now() }));
