import { clickedAddress, vidlarkLink } from './link.js';

const MENU_ID = 'vidlark-download';

// Menus outlive the background script, so they are made once per install or update.
chrome.runtime.onInstalled.addListener(async () => {
  await chrome.contextMenus.removeAll();
  chrome.contextMenus.create({
    id: MENU_ID,
    title: chrome.i18n.getMessage('menuTitle'),
    contexts: ['link', 'page', 'video'],
  });
});

chrome.contextMenus.onClicked.addListener((info, tab) => {
  if (info.menuItemId === MENU_ID) return send(clickedAddress(info), tab);
});

chrome.action.onClicked.addListener((tab) => send(tab.url, tab));

async function send(address, tab) {
  const { dropPlaylist = false } = await chrome.storage.sync.get('dropPlaylist');
  const link = vidlarkLink(address, { dropPlaylist });
  if (!link) return sayNothingToSend(tab);
  // Opened in the tab the click came from: the browser hands the link to the application
  // (asking the user first) and the page stays where it was.
  if (tab?.id >= 0) await chrome.tabs.update(tab.id, { url: link });
  else await chrome.tabs.create({ url: link });
}

// The badge and tooltip belong to the tab and go with its next page.
async function sayNothingToSend(tab) {
  if (!(tab?.id >= 0)) return;
  await chrome.action.setBadgeText({ tabId: tab.id, text: '!' });
  await chrome.action.setTitle({ tabId: tab.id, title: chrome.i18n.getMessage('noWebAddress') });
}
