// Writes the pages' TypeScript types of the page protocol from src/protocol.json, the
// declaration that the backend's tests also hold the C++ side to, so that a misspelt member or
// status fails the type check. Runs inside every page build (the Vite plugin below) and before every type check
// (`node scripts/protocolTypes.mjs`); the output is a build product, never edited by hand.
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const PRIMITIVES = {
  string: 'string',
  number: 'number',
  integer: 'number',
  boolean: 'boolean',
  null: 'null',
  unknown: 'unknown',
};

// What each kind of entry may hold; anything else is a slip in protocol.json, reported
// rather than dropped. A new kind of declaration (an error's code and parameters, say) gets
// its member here and its words in the section that writes the entry.
const MEMBERS = {
  protocol: ['about', 'types', 'commands', 'events', 'errorCodes'],
  errorCodes: ['about', 'codes'],
  command: ['about', 'args', 'answer'],
  event: ['about', 'payload'],
  field: ['type', 'optional', 'about'],
  record: ['about', 'fields', 'extra'],
  enum: ['about', 'enum'],
  array: ['about', 'array'],
  anyOf: ['about', 'anyOf'],
};

export class ProtocolError extends Error {
  constructor(where, what) {
    super(`protocol.json, ${where}: ${what}`);
    this.name = 'ProtocolError';
  }
}

function isObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function expectMembers(value, kind, where) {
  if (!isObject(value)) throw new ProtocolError(where, `expected an object (${kind})`);
  for (const key of Object.keys(value)) {
    if (!MEMBERS[kind].includes(key)) throw new ProtocolError(where, `unknown member \`${key}\` of a ${kind}`);
  }
}

function aboutText(about) {
  return Array.isArray(about) ? about.join(' ') : about;
}

function comment(about, where, indent = '') {
  if (about === undefined) return [];
  const text = aboutText(about);
  if (typeof text !== 'string' || !text) throw new ProtocolError(where, 'an `about` is a text or a list of texts');
  return [`${indent}/** ${text.replaceAll('*/', '*\\/')} */`];
}

function quoteText(text) {
  return `'${text.replaceAll('\\', '\\\\').replaceAll("'", "\\'")}'`;
}

const IDENTIFIER = /^[A-Za-z_$][\w$]*$/;

function propertyName(name) {
  return IDENTIFIER.test(name) ? name : quoteText(name);
}

function kindOf(type) {
  if ('fields' in type) return 'record';
  if ('enum' in type) return 'enum';
  if ('array' in type) return 'array';
  if ('anyOf' in type) return 'anyOf';
  return undefined;
}

/** A type of protocol.json as TypeScript; `names` are the declared types it may refer to. */
export function typeText(type, names, where, indent = '') {
  if (typeof type === 'string') {
    if (type in PRIMITIVES) return PRIMITIVES[type];
    if (names.has(type)) return type;
    throw new ProtocolError(where, `no type \`${type}\``);
  }
  const kind = isObject(type) ? kindOf(type) : undefined;
  if (!kind) throw new ProtocolError(where, 'a type is a name or an object with fields, enum, array or anyOf');
  expectMembers(type, kind, where);
  switch (kind) {
    case 'enum':
      if (!Array.isArray(type.enum) || !type.enum.length || !type.enum.every((value) => typeof value === 'string')) {
        throw new ProtocolError(where, 'an enum is a list of texts');
      }
      return type.enum.map(quoteText).join(' | ');
    case 'array': {
      const element = typeText(type.array, names, `${where}[]`, indent);
      return /^[\w$]+$/.test(element) ? `${element}[]` : `Array<${element}>`;
    }
    case 'anyOf':
      if (!Array.isArray(type.anyOf) || type.anyOf.length < 2) throw new ProtocolError(where, 'anyOf lists two types or more');
      return type.anyOf.map((choice, index) => typeText(choice, names, `${where}|${index}`, indent)).join(' | ');
    case 'record':
      return recordText(type, names, where, indent);
  }
}

function recordText(record, names, where, indent) {
  if (!isObject(record.fields)) throw new ProtocolError(where, '`fields` is an object');
  const inner = `${indent}  `;
  const lines = ['{'];
  for (const [name, field] of Object.entries(record.fields)) {
    const at = `${where}.${name}`;
    const described = isObject(field) && 'type' in field;
    if (described) expectMembers(field, 'field', at);
    const type = described ? field.type : field;
    const optional = described && field.optional === true ? '?' : '';
    // A field's own words, else those of an inline type that carries some.
    lines.push(...comment(isObject(field) ? field.about : undefined, at, inner));
    lines.push(`${inner}${propertyName(name)}${optional}: ${typeText(type, names, at, inner)};`);
  }
  if (record.extra === true) lines.push(`${inner}[extra: string]: unknown;`);
  lines.push(`${indent}}`);
  return lines.join('\n');
}

function typeDeclarations(types, names) {
  const lines = [];
  for (const [name, type] of Object.entries(types)) {
    const where = `types.${name}`;
    lines.push(...comment(isObject(type) ? type.about : undefined, where));
    const text = typeText(type, names, where);
    lines.push(isObject(type) && 'fields' in type ? `export interface ${name} ${text}` : `export type ${name} = ${text};`, '');
  }
  return lines;
}

function commandDeclarations(commands, names) {
  const lines = [
    '/** What each command takes, in the order of its argument keys, and what it answers. */',
    'export interface Commands {',
  ];
  for (const [command, entry] of Object.entries(commands)) {
    const where = `commands.${command}`;
    expectMembers(entry, 'command', where);
    if (!('answer' in entry)) throw new ProtocolError(where, 'a command needs its `answer`');
    const args = entry.args ?? {};
    if (!isObject(args)) throw new ProtocolError(`${where}.args`, 'expected an object of argument keys');
    const params = Object.entries(args).map(([key, type]) => {
      if (!IDENTIFIER.test(key)) throw new ProtocolError(`${where}.args`, `\`${key}\` is not a name a function can take`);
      return `${key}: ${typeText(type, names, `${where}.args.${key}`, '  ')}`;
    });
    lines.push(...comment(entry.about, where, '  '));
    lines.push(`  ${propertyName(command)}(${params.join(', ')}): ${typeText(entry.answer, names, `${where}.answer`, '  ')};`);
  }
  lines.push('}', '');
  // The page functions send each argument under its key; the types above stay at build time.
  lines.push('/** Each command\'s argument keys, in the order of its page function\'s parameters. */');
  lines.push('export const COMMAND_KEYS = {');
  for (const [command, entry] of Object.entries(commands)) {
    lines.push(`  ${propertyName(command)}: [${Object.keys(entry.args ?? {}).map(quoteText).join(', ')}],`);
  }
  lines.push('} as const satisfies { [C in keyof Commands]: readonly string[] };', '');
  lines.push('export type CommandName = keyof Commands;', '');
  return lines;
}

function eventDeclarations(events, names) {
  const lines = ['/** What each event carries. */', 'export interface EventPayloads {'];
  for (const [event, entry] of Object.entries(events)) {
    const where = `events.${event}`;
    expectMembers(entry, 'event', where);
    if (!('payload' in entry)) throw new ProtocolError(where, 'an event needs its `payload`');
    lines.push(...comment(entry.about, where, '  '));
    lines.push(`  ${propertyName(event)}: ${typeText(entry.payload, names, `${where}.payload`, '  ')};`);
  }
  lines.push('}', '', 'export type EventName = keyof EventPayloads;', '');
  return lines;
}

function errorCodeDeclarations(errorCodes) {
  if (errorCodes === undefined) return [];
  expectMembers(errorCodes, 'errorCodes', 'errorCodes');
  const codes = errorCodes.codes ?? {};
  if (!isObject(codes)) throw new ProtocolError('errorCodes.codes', 'expected an object of codes');
  const lines = [...comment(errorCodes.about, 'errorCodes'), 'export interface ErrorCodeParams {'];
  for (const [code, params] of Object.entries(codes)) {
    const where = `errorCodes.codes.${code}`;
    if (!Array.isArray(params) || !params.every((name) => typeof name === 'string' && IDENTIFIER.test(name))) {
      throw new ProtocolError(where, 'expected the list of the names of its params');
    }
    lines.push(`  ${propertyName(code)}: { ${params.map((name) => `${name}: string; `).join('')}};`);
  }
  lines.push('}', '', 'export type ErrorCode = keyof ErrorCodeParams;', '');
  return lines;
}

/** The TypeScript module of a parsed protocol.json; throws a ProtocolError naming the slip. */
export function protocolModule(protocol) {
  expectMembers(protocol, 'protocol', 'the top');
  const types = protocol.types ?? {};
  const names = new Set(Object.keys(types));
  for (const name of names) {
    if (name in PRIMITIVES || !/^[A-Z][A-Za-z0-9]*$/.test(name)) {
      throw new ProtocolError(`types.${name}`, 'a declared type is named in PascalCase and is not a primitive');
    }
  }
  return [
    '// Written by scripts/protocolTypes.mjs from protocol.json at every page build: change that',
    '// file, not this one.',
    '',
    ...typeDeclarations(types, names),
    ...commandDeclarations(protocol.commands ?? {}, names),
    ...eventDeclarations(protocol.events ?? {}, names),
    ...errorCodeDeclarations(protocol.errorCodes),
  ].join('\n');
}

const UI = resolve(fileURLToPath(import.meta.url), '../..');
export const PROTOCOL_FILE = resolve(UI, 'src/protocol.json');
export const TYPES_FILE = resolve(UI, 'src/protocol.gen.ts');

/** Brings the generated module up to date; an unchanged one keeps its time stamp. */
export function writeProtocolTypes(source = PROTOCOL_FILE, output = TYPES_FILE) {
  const text = protocolModule(JSON.parse(readFileSync(source, 'utf8')));
  if (existsSync(output) && readFileSync(output, 'utf8') === text) return false;
  writeFileSync(output, text);
  return true;
}

/** The Vite plugin: the module is current before any page module is read, and in `vite dev`. */
export function protocolTypes(source = PROTOCOL_FILE, output = TYPES_FILE) {
  return {
    name: 'vidlark-protocol-types',
    buildStart() {
      this.addWatchFile(source);
      writeProtocolTypes(source, output);
    },
    watchChange(id) {
      if (resolve(id) === source) writeProtocolTypes(source, output);
    },
  };
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  try {
    writeProtocolTypes();
  } catch (error) {
    console.error(error instanceof Error ? error.message : error);
    process.exit(1);
  }
}
