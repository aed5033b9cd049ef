// Under `vite dev` in a plain browser there is no shell: the fake one stands in, so the pages
// can be worked on without the application. Only the entries import this, and only in
// development, so no page module depends on testing/ and production builds leave it out.
import { installFakeBridge } from './fakeBridge';
import { devScript } from './devScript';

if (!window.__VIDLARK__) installFakeBridge(devScript());
