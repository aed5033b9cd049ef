import { describe, expect, it } from 'vitest';
import cases from './filenameTemplateCases.json';
import { insertField, previewTemplate, templateRefusal } from './filenameTemplate';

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
    { what: 'the default', template: '%(title)s.%(ext)s', name: '示例视频.mp4' },
    { what: 'a folder and a date', template: '%(uploader)s/%(upload_date>%Y-%m-%d)s %(title)s.%(ext)s', name: '示例频道/2024-03-15 示例视频.mp4' },
    { what: 'a padded number and the height', template: '%(playlist_index)03d - %(title)s [%(height)sp].%(ext)s', name: '003 - 示例视频 [1080p].mp4' },
    { what: 'a field the video lacks', template: '%(channel)s %(channel|无)s.%(ext)s', name: 'NA 无.mp4' },
    { what: 'a literal percent sign', template: '100%% %(title)s.%(ext)s', name: '100% 示例视频.mp4' },
    { what: 'an unclosed field', template: '%(title', name: '%(title' },
  ])('$what', ({ template, name }) => {
    expect(previewTemplate(template)).toBe(name);
  });
});

// The same table as the backend's test, so the live check says what save_settings says.
describe('templateRefusal', () => {
  it.each(cases.cases)('$case', ({ template, refusal }) => {
    expect(templateRefusal(template)).toBe(refusal ?? '');
  });
});
