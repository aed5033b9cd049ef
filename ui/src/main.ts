import './style.css';
import { createPinia } from 'pinia';
import { createApp } from 'vue';
import App from './App.vue';
import { createAppRouter } from './router';

if (import.meta.env.DEV) await import('./testing/devShell');

createApp(App).use(createPinia()).use(createAppRouter()).mount('#app');
