import { describe, expect, it } from 'vitest';
import type { HistoryItem } from '@/backend';
import { searchable, searchHistory, type HistoryStatusFilter } from './historySearch';

const item = (id: string, title: string, status: string, url = `https://v.example/${id}`, uploader?: string): HistoryItem => ({
  id,
  title,
  thumbnail: '',
  url,
  output_path: '/videos',
  timestamp: '2026-12-01T08:00:00Z',
  status,
  format: 'mp4',
  ...(uploader ? { uploader } : {}),
});

const list = searchable([
  item('a', 'Rust 入门 第一集', 'success', 'https://v.example/a', '编程频道'),
  item('b', 'rust 进阶', 'failed'),
  item('c', '烹饪 Cooking', 'cancelled', 'https://cook.example/c'),
  item('d', '旧版本的状态', 'error'),
]);

describe('searchHistory', () => {
  it.each<{ name: string; query: string; status: HistoryStatusFilter; ids: string[] }>([
    { name: 'nothing typed shows all', query: '', status: 'all', ids: ['a', 'b', 'c', 'd'] },
    { name: 'title in any case', query: 'RUST', status: 'all', ids: ['a', 'b'] },
    { name: 'every word must match', query: 'rust 入门', status: 'all', ids: ['a'] },
    { name: 'the uploader', query: '编程', status: 'all', ids: ['a'] },
    { name: 'the address', query: 'cook.example', status: 'all', ids: ['c'] },
    { name: 'spaces around are ignored', query: '  cooking  ', status: 'all', ids: ['c'] },
    { name: 'regex characters are plain text', query: '.*', status: 'all', ids: [] },
    { name: 'finished only', query: '', status: 'success', ids: ['a'] },
    { name: 'failed takes unknown states too', query: '', status: 'failed', ids: ['b', 'd'] },
    { name: 'status and words together', query: 'rust', status: 'failed', ids: ['b'] },
    { name: 'cancelled', query: '', status: 'cancelled', ids: ['c'] },
  ])('$name', ({ query, status, ids }) => {
    expect(searchHistory(list, query, status).map((entry) => entry.id)).toEqual(ids);
  });

});
