import { describe, expect, it } from 'vitest';
import { tipPosition } from './tooltip';

const view = { width: 720, height: 560, gap: 6 };
const tip = { left: 0, top: 0, width: 100, height: 30 };

describe('tipPosition', () => {
  it.each([
    { name: 'centred below an anchor with room', anchor: { left: 300, top: 100, width: 40, height: 32 }, at: { left: 270, top: 138 } },
    { name: 'above an anchor at the bottom edge', anchor: { left: 300, top: 520, width: 40, height: 32 }, at: { left: 270, top: 484 } },
    { name: 'kept off the left edge', anchor: { left: 0, top: 100, width: 40, height: 32 }, at: { left: 6, top: 138 } },
    { name: 'kept off the right edge', anchor: { left: 700, top: 100, width: 20, height: 32 }, at: { left: 614, top: 138 } },
    { name: 'below and inside the view when neither side has room', anchor: { left: 300, top: 10, width: 40, height: 540 }, at: { left: 270, top: 524 } },
  ])('$name', ({ anchor, at }) => {
    expect(tipPosition(anchor, tip, view)).toEqual(at);
  });
});
