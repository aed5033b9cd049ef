// Placeholder main page until the real screens arrive.
import './style.css';

const app = document.getElementById('app');
app.innerHTML = '<h1 class="title">Vidlark - 视频下载</h1><p class="status">主界面即将到来</p>';
