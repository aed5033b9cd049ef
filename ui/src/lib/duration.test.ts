import { expect, it } from 'vitest';
import { formatDuration } from './duration';

it.each([
  { name: 'missing', seconds: undefined, text: '' },
  { name: 'null', seconds: null, text: '' },
  { name: 'zero', seconds: 0, text: '' },
  { name: 'fractions round down', seconds: 59.9, text: '0:59' },
  { name: 'seconds are padded', seconds: 65, text: '1:05' },
  { name: 'minutes are not folded into hours', seconds: 3725, text: '62:05' },
])('duration text: $name', ({ seconds, text }) => {
  expect(formatDuration(seconds)).toBe(text);
});
