// Every text the pages show about addresses that come from outside the address field (a
// later start of the program, a vidlark: link, a drop on the window) and about working in
// the background, Chinese first with its English beside it.
import type { RefusalReason } from '@/backend';
import type { DropRefusal } from './droppedLinks';

export interface Words {
  zh: string;
  en: string;
}

export const REFUSAL_WORDS: Record<RefusalReason | DropRefusal, Words> = {
  'not-web-address': { zh: '不是 http:// 或 https:// 链接', en: 'not an http:// or https:// address' },
  'too-long': { zh: '链接过长', en: 'address too long' },
  'bad-encoding': { zh: '编码有误', en: 'broken encoding' },
  'not-vidlark-link': { zh: '不是可用的 vidlark: 链接', en: 'not a usable vidlark: link' },
  'unknown-option': { zh: '未知的命令行选项', en: 'unknown command-line option' },
  'missing-file-name': { zh: '--import 缺少文件名', en: '--import without a file name' },
  'unreadable-file': { zh: '无法读取该文件', en: 'the file cannot be read' },
  'not-text-file': { zh: '只接受 .txt 文件', en: 'only .txt files are accepted' },
};

export const SEND_TO_WORDS = {
  refusedHeading: { zh: '以下内容未被接受：', en: 'These were not accepted:' },
  dismiss: { zh: '知道了', en: 'Dismiss' },
  dropHere: { zh: '松开以填入链接', en: 'Drop to fill in the addresses' },
} satisfies Record<string, Words>;

export const SHORTCUTS_HEADING: Words = { zh: '快捷键', en: 'Keyboard shortcuts' };

/** The shortcuts as Settings lists them (lib/shortcuts.ts carries them out). */
export const SHORTCUT_LIST: { keys: string; words: Words }[] = [
  { keys: 'Ctrl+V', words: { zh: '未选中输入框时，粘贴到链接输入框', en: 'With no field focused, paste into the address field' } },
  { keys: 'Enter', words: { zh: '解析链接（批量输入时为 Ctrl+Enter）', en: 'Analyse the address (Ctrl+Enter in the batch field)' } },
  { keys: 'Ctrl+1', words: { zh: '切换到下载', en: 'Go to Download' } },
  { keys: 'Ctrl+2', words: { zh: '切换到历史', en: 'Go to History' } },
  { keys: 'Ctrl+3', words: { zh: '切换到日志', en: 'Go to Logs' } },
  { keys: 'Ctrl+4', words: { zh: '切换到设置', en: 'Go to Settings' } },
];

/** The words a page shows today: the Chinese ones, until the catalogues choose by language. */
export function shown(words: Words): string {
  return words.zh;
}
