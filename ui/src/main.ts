import './style.css';
import { createPinia } from 'pinia';
import { createApp } from 'vue';
import App from './App.vue';
import { applyLanguage, i18n } from './i18n';
import { createAppRouter } from './router';

if (import.meta.env.DEV) await import('./testing/devShell');

// The system's language until the settings have been read.
applyLanguage('system');
createApp(App).use(i18n).use(createPinia()).use(createAppRouter()).mount('#app');
