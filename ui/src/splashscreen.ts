import './splash/splash.css';
import { mountSplash } from './splash/page';

mountSplash(document.getElementById('app')!);
