import { createRouter, createWebHistory, type RouteRecordRaw } from 'vue-router';
import Home from '@/pages/Home.vue';
import History from '@/pages/History.vue';
import Logs from '@/pages/Logs.vue';
import Settings from '@/pages/Settings.vue';
import Subscriptions from '@/pages/Subscriptions.vue';

export const routes: RouteRecordRaw[] = [
  { path: '/', name: 'home', component: Home },
  { path: '/history', name: 'history', component: History },
  { path: '/subscriptions', name: 'subscriptions', component: Subscriptions },
  { path: '/logs', name: 'logs', component: Logs },
  { path: '/settings', name: 'settings', component: Settings },
];

export function createAppRouter() {
  return createRouter({ history: createWebHistory(), routes });
}
