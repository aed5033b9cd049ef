for (const element of document.querySelectorAll('[data-message]')) {
  element.textContent = chrome.i18n.getMessage(element.dataset.message);
}
document.documentElement.lang = chrome.i18n.getUILanguage();

// Usable once the stored choice is shown, so that an early click is not undone by it.
const dropPlaylist = document.getElementById('dropPlaylist');
const stored = await chrome.storage.sync.get('dropPlaylist');
dropPlaylist.checked = stored.dropPlaylist === true;
dropPlaylist.disabled = false;
dropPlaylist.addEventListener('change', () => {
  chrome.storage.sync.set({ dropPlaylist: dropPlaylist.checked });
});
