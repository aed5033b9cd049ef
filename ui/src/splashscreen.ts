import './style.css';
import { createApp } from 'vue';
import Splash from './pages/Splash.vue';

createApp(Splash).mount('#app');
