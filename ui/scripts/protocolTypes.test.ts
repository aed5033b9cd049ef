import { mkdtempSync, readFileSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { protocolModule, typeText, writeProtocolTypes } from './protocolTypes.mjs';

const names = new Set(['Item', 'Status']);

describe('protocol types', () => {
  it.each([
    { name: 'an integer is a number', type: 'integer', text: 'number' },
    { name: 'a declared type by its name', type: 'Item', text: 'Item' },
    { name: 'an enum of texts, quoted', type: { enum: ['queued', "it's"] }, text: "'queued' | 'it\\'s'" },
    { name: 'a list of names', type: { array: 'Item' }, text: 'Item[]' },
    { name: 'a list of a union', type: { array: { anyOf: ['string', 'null'] } }, text: 'Array<string | null>' },
    { name: 'a nullable name', type: { anyOf: ['Status', 'null'] }, text: 'Status | null' },
    {
      name: 'a record with optional, described and extra members',
      type: {
        fields: { 'a-b': 'string', size: { type: 'integer', optional: true, about: 'In bytes.' }, kind: { enum: ['x'], about: 'One.' } },
        extra: true,
      },
      text: "{\n  'a-b': string;\n  /** In bytes. */\n  size?: number;\n  /** One. */\n  kind: 'x';\n  [extra: string]: unknown;\n}",
    },
  ])('writes $name', ({ type, text }) => {
    expect(typeText(type, names, 'test')).toBe(text);
  });

  it.each([
    { name: 'an undeclared type', protocol: { types: { A: { fields: { b: 'Strng' } } } }, error: 'types.A.b: no type `Strng`' },
    { name: 'a misspelt member of a command', protocol: { commands: { go: { anwser: 'null' } } }, error: 'commands.go: unknown member `anwser` of a command' },
    { name: 'a command without its answer', protocol: { commands: { go: { args: { id: 'string' } } } }, error: 'commands.go: a command needs its `answer`' },
    { name: 'an argument key no function can take', protocol: { commands: { go: { args: { 'a-b': 'string' }, answer: 'null' } } }, error: 'is not a name a function can take' },
    { name: 'an event without its payload', protocol: { events: { 'a-b': {} } }, error: 'events.a-b: an event needs its `payload`' },
    { name: 'an empty enum', protocol: { types: { S: { enum: [] } } }, error: 'types.S: an enum is a list of texts' },
    { name: 'a type named like a primitive', protocol: { types: { string: { enum: ['a'] } } }, error: 'types.string:' },
    { name: 'an unknown kind of type', protocol: { events: { e: { payload: { map: 'string' } } } }, error: 'events.e.payload: a type is a name or an object' },
  ])('refuses $name, naming where', ({ protocol, error }) => {
    expect(() => protocolModule(protocol)).toThrow(error);
  });

  it('declares each command with its arguments in order and keeps their keys for the page functions', () => {
    const module = protocolModule({
      types: { Item: { fields: { id: 'string' } } },
      commands: { 'shell:pick': { args: { to: 'string', from: 'Item' }, answer: { anyOf: ['string', 'null'] } }, list: { answer: { array: 'Item' } } },
      events: { 'item-added': { about: 'A new one.', payload: 'Item' } },
    });
    expect(module).toContain("  'shell:pick'(to: string, from: Item): string | null;\n  list(): Item[];\n");
    expect(module).toContain("  'shell:pick': ['to', 'from'],\n  list: [],\n");
    expect(module).toContain("  /** A new one. */\n  'item-added': Item;\n");
  });

  it('rewrites the module only when the protocol changed', () => {
    const folder = mkdtempSync(join(tmpdir(), 'protocol-types-'));
    const source = join(folder, 'protocol.json');
    const output = join(folder, 'protocol.gen.ts');
    writeFileSync(source, JSON.stringify({ events: { a: { payload: 'string' } } }));
    expect(writeProtocolTypes(source, output)).toBe(true);
    utimesSync(output, 1, 1);
    expect(writeProtocolTypes(source, output)).toBe(false);
    expect(statSync(output).mtimeMs).toBe(1000);
    writeFileSync(source, JSON.stringify({ events: { b: { payload: 'string' } } }));
    expect(writeProtocolTypes(source, output)).toBe(true);
    expect(readFileSync(output, 'utf8')).toContain("  b: string;");
  });
});
