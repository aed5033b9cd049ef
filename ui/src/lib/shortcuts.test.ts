import { describe, expect, it } from 'vitest';
import { isEditing, shortcutFor } from './shortcuts';

const press = (key: string, mods: Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean }> = {}) => ({
  key,
  ctrlKey: true,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe('shortcutFor', () => {
  it.each([
    { name: 'Ctrl+1 goes to Download', key: press('1'), editing: false, action: { kind: 'screen', route: 'home' } },
    { name: 'Ctrl+4 goes to Settings, also while typing', key: press('4'), editing: true, action: { kind: 'screen', route: 'settings' } },
    { name: 'Ctrl+5 goes to Subscriptions', key: press('5'), editing: false, action: { kind: 'screen', route: 'subscriptions' } },
    { name: 'Ctrl+6 has no screen', key: press('6'), editing: false, action: null },
    { name: 'Ctrl+V with nothing focused pastes', key: press('v'), editing: false, action: { kind: 'paste' } },
    { name: 'Ctrl+V with Caps Lock', key: press('V'), editing: false, action: { kind: 'paste' } },
    { name: 'Ctrl+V in a field is the field’s own', key: press('v'), editing: true, action: null },
    { name: 'Ctrl+Shift+V is left alone', key: press('v', { shiftKey: true }), editing: false, action: null },
    { name: 'Alt+1 is left alone', key: press('1', { ctrlKey: false, altKey: true }), editing: false, action: null },
    { name: 'a plain 1 is typing', key: press('1', { ctrlKey: false }), editing: false, action: null },
  ])('$name', ({ key, editing, action }) => {
    expect(shortcutFor(key, editing)).toEqual(action);
  });
});

describe('isEditing', () => {
  it.each([
    { html: '<input type="text">', editing: true },
    { html: '<input type="checkbox">', editing: false },
    { html: '<textarea></textarea>', editing: true },
    { html: '<button>b</button>', editing: false },
    { html: '<div contenteditable="true">x</div>', editing: true },
  ])('$html', ({ html, editing }) => {
    const host = document.createElement('div');
    host.innerHTML = html;
    document.body.append(host);
    expect(isEditing(host.firstElementChild)).toBe(editing);
    host.remove();
  });

  it('nothing focused is no field', () => {
    expect(isEditing(null)).toBe(false);
    expect(isEditing(document.body)).toBe(false);
  });
});
