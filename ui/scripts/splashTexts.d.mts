import type { Plugin } from 'vite';
export function readSplashTexts(folder?: string): Record<string, Record<string, string>>;
export function splashTexts(): Plugin;
