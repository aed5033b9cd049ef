import { describe, expect, it } from 'vitest';
import { insertField, previewTemplate } from './filenameTemplate';

describe('insertField', () => {
  it.each([
    { what: 'before the extension without a caret', template: '%(title)s.%(ext)s', at: null, shown: '%(title)s - %(uploader)s.%(ext)s' },
    { what: 'at the caret after a separator', template: '%(title)s [].%(ext)s', at: 11, shown: '%(title)s [%(uploader)s].%(ext)s' },
    { what: 'at the start', template: '%(title)s.%(ext)s', at: 0, shown: '%(uploader)s%(title)s.%(ext)s' },
    { what: 'into a folder part', template: '/%(title)s.%(ext)s', at: 0, shown: '%(uploader)s/%(title)s.%(ext)s' },
    { what: 'at the end of a template without extension', template: 'clip', at: null, shown: 'clip - %(uploader)s' },
    { what: 'into an empty template', template: '', at: null, shown: '%(uploader)s' },
  ])('$what', ({ template, at, shown }) => {
    expect(insertField(template, '%(uploader)s', at)).toBe(shown);
  });
});

describe('previewTemplate', () => {
  it.each([
    { template: '%(title)s.%(ext)s', name: '示例视频.mp4' },
    { template: '%(uploader)s/%(upload_date>%Y-%m-%d)s %(title)s.%(ext)s', name: '示例频道/2024-03-15 示例视频.mp4' },
    { template: '%(playlist_index)03d - %(title)s [%(height)sp].%(ext)s', name: '003 - 示例视频 [1080p].mp4' },
    { template: '%(channel)s %(channel|无)s.%(ext)s', name: 'NA 无.mp4' },
    { template: '100%% %(title)s.%(ext)s', name: '100% 示例视频.mp4' },
    { template: '%(title', name: '%(title' },
  ])('$template names $name', ({ template, name }) => {
    expect(previewTemplate(template)).toBe(name);
  });
});
