import { describe, expect, it } from 'vitest';
import cases from './clip.cases.json';
import { CLIP_PAST_END, clipProblem, clipSection, parseClipTime } from './clip';

// The rows the backend's tests read as well, so the page and start_download refuse alike.
describe('parseClipTime', () => {
  it.each(cases.times)('"$text" is $seconds seconds', ({ text, seconds }) => {
    expect(parseClipTime(text)).toBe(seconds);
  });
});

describe('clipProblem', () => {
  it.each(cases.clips)('start "$start", end "$end" of $duration s: "$refusal"', ({ start, end, duration, refusal }) => {
    expect(clipProblem(start, end, duration)).toBe(refusal);
  });

  it('reads the typed times without the spaces around them, as the section sends them', () => {
    expect(clipProblem(' 10 ', ' 20', null)).toBe('');
    expect(clipProblem(' 50 ', '', 40)).toBe(CLIP_PAST_END(40));
  });
});

describe('clipSection', () => {
  it.each([
    { start: '', end: '', section: undefined },
    { start: ' 1:30 ', end: '', section: { start: '1:30' } },
    { start: '', end: '2:00', section: { end: '2:00' } },
    { start: '1', end: '2', section: { start: '1', end: '2' } },
  ])('start "$start", end "$end"', ({ start, end, section }) => {
    expect(clipSection(start, end)).toEqual(section);
  });
});
