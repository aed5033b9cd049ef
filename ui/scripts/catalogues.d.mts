export const SOURCE_LOCALE: string;
export function flatten(catalogue: object, prefix?: string): Array<[string, string]>;
export function placeholders(text: string): string[];
export function compareCatalogues(
  source: object,
  other: object,
): { missing: string[]; extra: string[]; placeholdersDiffer: Array<{ key: string; source: string[]; given: string[] }> };
export function unusedKeys(keys: string[], code: string, bareKeys?: { namespace: string; code: string }): string[];
export function strayTexts(file: string, text: string): string[];
export function pageFiles(root?: string): string[];
export function readCatalogues(folder?: string): Record<string, object>;
export function checkAll(): string[];
