import './splash/splash.css';
import { mountSplash } from './splash/page';

if (import.meta.env.DEV) await import('./testing/devShell');

mountSplash(document.getElementById('app')!);
