import type { Page } from 'playwright-core';
import { shot } from './harness';

export interface ShotSize {
  name: string;
  width: number;
  height: number;
}

const SIZES: ShotSize[] = [
  { name: 'wide', width: 1300, height: 900 },
  { name: 'narrow', width: 900, height: 900 },
];

/** Resolves once the page has drawn what it laid out (the frame after the next one has begun). */
export function drawn(page: Page): Promise<void> {
  return page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))));
}

/** Screenshots of the current state in both palettes at both window sizes (or `sizes`); restores both after. */
export async function shotVariants(page: Page, name: string, sizes: ShotSize[] = SIZES): Promise<void> {
  const size = page.viewportSize();
  const wasDark = await page.evaluate(() => document.documentElement.classList.contains('dark'));
  for (const dark of [false, true]) {
    await page.evaluate((on) => document.documentElement.classList.toggle('dark', on), dark);
    for (const { name: sizeName, width, height } of sizes) {
      await page.setViewportSize({ width, height });
      // Lists measure themselves after a resize and draw their rows a frame later.
      await drawn(page);
      await shot(page, `${name}-${dark ? 'dark' : 'light'}-${sizeName}`);
    }
  }
  await page.evaluate((on) => document.documentElement.classList.toggle('dark', on), wasDark);
  if (size) await page.setViewportSize(size);
  await drawn(page);
}
