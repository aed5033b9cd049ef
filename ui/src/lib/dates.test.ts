import { describe, expect, it } from 'vitest';
import { instantOf, localDateTime, newestFirst, relativeDate } from './dates';

const now = new Date('2025-06-15T12:00:00Z');
const secondsAgo = (s: number) => new Date(now.getTime() - s * 1000).toISOString();
const monthsAgo = (m: number) => {
  const d = new Date(now);
  d.setUTCMonth(d.getUTCMonth() - m);
  return d.toISOString();
};

describe('relativeDate', () => {
  it.each([
    { name: '20 seconds', at: secondsAgo(20), text: '不到 1 分钟前' },
    { name: '30 seconds round up', at: secondsAgo(30), text: '1 分钟前' },
    { name: '44 minutes', at: secondsAgo(44 * 60), text: '44 分钟前' },
    { name: '45 minutes', at: secondsAgo(45 * 60), text: '大约 1 小时前' },
    { name: '3 hours', at: secondsAgo(3 * 3600), text: '大约 3 小时前' },
    { name: '40 days', at: secondsAgo(40 * 86400), text: '大约 1 个月前' },
    { name: '10 months', at: monthsAgo(10), text: '10 个月前' },
    { name: '13 months', at: monthsAgo(13), text: '大约 1 年前' },
    { name: '14 months', at: monthsAgo(14), text: '大约 1 年前' },
    { name: 'the present moment', at: now.toISOString(), text: '不到 1 分钟前' },
    { name: 'one hour ahead', at: secondsAgo(-3600), text: '大约 1 小时内' },
  ])('$name', ({ at, text }) => {
    expect(relativeDate(at, now)).toBe(text);
  });
});

describe('newestFirst', () => {
  it('orders by the moment denoted, whatever the offset or fraction digits', () => {
    const items = [
      { id: 'utc-noon', timestamp: '2025-03-07T12:00:00Z' },
      { id: 'plus-two-13h', timestamp: '2025-03-07T15:00:00+02:00' },
      { id: 'nanos-later', timestamp: '2025-03-07T12:00:00.000000500Z' },
      { id: 'minus-five-8h', timestamp: '2025-03-07T08:00:00.5-05:00' },
      { id: 'millis', timestamp: '2025-03-07T12:00:00.001Z' },
      { id: 'day-before', timestamp: '2025-03-06T23:59:59.999999999Z' },
      { id: 'unreadable', timestamp: 'yesterday' },
    ];
    expect(newestFirst(items).map((item) => item.id)).toEqual([
      'minus-five-8h',
      'plus-two-13h',
      'millis',
      'nanos-later',
      'utc-noon',
      'day-before',
      'unreadable',
    ]);
  });

  it('reads an offset stamp as the same instant as its UTC form', () => {
    expect(instantOf('2025-03-07T16:05:09+02:00')).toEqual(instantOf('2025-03-07T14:05:09Z'));
  });
});

describe('localDateTime', () => {
  it('pads every field of the local time', () => {
    const local = new Date(2025, 2, 7, 4, 5, 9);
    expect(localDateTime(local.toISOString())).toBe('2025-03-07 04:05:09');
  });

  it.each([null, '', 'not a date'])('gives nothing for %j', (value) => {
    expect(localDateTime(value)).toBe('');
  });
});
