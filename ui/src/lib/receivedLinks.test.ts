import { describe, expect, it } from 'vitest';
import { fieldFill } from './receivedLinks';

describe('fieldFill', () => {
  it.each([
    { name: 'nothing', addresses: [], fill: null },
    { name: 'one address: the address field', addresses: ['https://a.test/1'], fill: { batch: false, text: 'https://a.test/1' } },
    {
      name: 'several: the batch field, one a line',
      addresses: ['https://a.test/1', 'https://b.test/2'],
      fill: { batch: true, text: 'https://a.test/1\nhttps://b.test/2' },
    },
  ])('$name', ({ addresses, fill }) => {
    expect(fieldFill(addresses)).toEqual(fill);
  });
});
