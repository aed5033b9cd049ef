import { mount } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import AppSwitch from './AppSwitch.vue';

describe('AppSwitch', () => {
  it.each([
    { from: false, to: true },
    { from: true, to: false },
  ])('a click turns $from into $to and tells the model', async ({ from, to }) => {
    const wrapper = mount(AppSwitch, { props: { modelValue: from, label: '仅音频' } });
    const button = wrapper.get('[role=switch]');
    expect(button.attributes('aria-checked')).toBe(String(from));
    await button.trigger('click');
    expect(wrapper.emitted('update:modelValue')).toEqual([[to]]);
  });
});
