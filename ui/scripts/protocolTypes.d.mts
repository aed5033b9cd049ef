import type { Plugin } from 'vite';

export class ProtocolError extends Error {}
export const PROTOCOL_FILE: string;
export const TYPES_FILE: string;
export function typeText(type: unknown, names: ReadonlySet<string>, where: string, indent?: string): string;
export function protocolModule(protocol: unknown): string;
export function writeProtocolTypes(source?: string, output?: string): boolean;
export function protocolTypes(source?: string, output?: string): Plugin;
