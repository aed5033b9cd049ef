// Every call into the shell goes through here, so page tests can replace this module.
const bridge = () => window.__VIDLARK__;

export const invoke = (command, args = {}) => bridge().invoke(command, args);
export const listen = (event, handler) => bridge().listen(event, handler);

export const pickFolder = (defaultPath = '') => invoke('shell:pick_folder', { defaultPath });
export const openUrl = (url) => invoke('shell:open_url', { url });
export const startDragging = () => invoke('shell:start_drag');
