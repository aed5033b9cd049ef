import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openPage, shot, startSession, startupAnswers, type Session } from './harness';

let session: Session;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

describe('sidebar', () => {
  it.each([
    { name: 'narrow', width: 1000, labels: false, sidebarPx: 80 },
    { name: 'wide', width: 1100, labels: true, sidebarPx: 192 },
  ])('$name window', async ({ name, width, labels, sidebarPx }) => {
    const { page, context } = await openPage(session, { width, script: startupAnswers() });
    const nav = page.getByRole('navigation');
    expect((await nav.boundingBox())?.width).toBe(sidebarPx);
    expect(await page.getByText('Vidlark', { exact: true }).isVisible()).toBe(labels);
    expect(await nav.getByText('历史', { exact: true }).isVisible()).toBe(labels);
    await shot(page, `sidebar-${name}`);
    await context.close();
  });
});
