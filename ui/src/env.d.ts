/// <reference types="vite/client" />

declare const __VIDLARK_VERSION__: string;

declare module '*.vue' {
  import type { DefineComponent } from 'vue';
  const component: DefineComponent<object, object, unknown>;
  export default component;
}

declare module 'virtual:splash-texts' {
  import type { SplashTexts } from '@/lib/splash';
  const texts: Record<string, SplashTexts>;
  export default texts;
}
