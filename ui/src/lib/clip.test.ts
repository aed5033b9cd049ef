import { describe, expect, it } from 'vitest';
import { BAD_CLIP_TIME, CLIP_ORDER, CLIP_PAST_END, clipProblem, clipSection, parseClipTime } from './clip';

describe('parseClipTime', () => {
  it.each([
    { text: '90', seconds: 90 },
    { text: '12.5', seconds: 12.5 },
    { text: '1:30', seconds: 90 },
    { text: '00:01:30', seconds: 90 },
    { text: '1:02:03', seconds: 3723 },
    { text: '1:30.5', seconds: 90.5 },
    { text: '', seconds: null },
    { text: '1:3', seconds: null },
    { text: '1:60', seconds: null },
    { text: '1:30.5:00', seconds: null },
    { text: '-5', seconds: null },
    { text: '1:2:3:4', seconds: null },
    { text: ':30', seconds: null },
    { text: '1e3', seconds: null },
    { text: '１:30', seconds: null },
  ])('"$text" is $seconds seconds', ({ text, seconds }) => {
    expect(parseClipTime(text)).toBe(seconds);
  });
});

describe('clipProblem', () => {
  it.each([
    { start: '', end: '', duration: 60, problem: '' },
    { start: '1:30', end: '2:00', duration: 300, problem: '' },
    { start: ' 10 ', end: '', duration: null, problem: '' },
    { start: '2:00', end: '1:30', duration: 300, problem: CLIP_ORDER() },
    { start: '90', end: '1:30', duration: 300, problem: CLIP_ORDER() },
    { start: '1:3', end: '', duration: 300, problem: BAD_CLIP_TIME('1:3') },
    { start: '', end: 'soon', duration: 300, problem: BAD_CLIP_TIME('soon') },
    { start: '5:00', end: '', duration: 300, problem: CLIP_PAST_END() },
  ])('start "$start", end "$end" of $duration s: "$problem"', ({ start, end, duration, problem }) => {
    expect(clipProblem(start, end, duration)).toBe(problem);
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
