// Placeholder splash page: checks the tools, then hands over to the main window.
import './style.css';
import { invoke, startDragging } from './backend.js';

const HAND_OVER_DELAY_MS = 800;

const app = document.getElementById('app');
app.innerHTML = '<h1 class="title">Vidlark - 视频下载</h1><p class="status">正在初始化...</p>';
const status = app.querySelector('.status');

document.addEventListener('mousedown', (event) => {
  if (event.button === 0) startDragging().catch(() => {});
});

async function start() {
  status.textContent = '正在检查运行环境...';
  try {
    await invoke('init_ytdlp');
  } catch (error) {
    status.textContent = `启动错误: ${error?.message || '未知错误'}`;
    status.classList.add('failed');
    return;
  }
  status.textContent = '准备就绪';
  setTimeout(() => invoke('close_splash'), HAND_OVER_DELAY_MS);
}

start();
