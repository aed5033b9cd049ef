/** What addresses from outside the field put into it: one fills the address field, several the batch field. */
export interface FieldFill {
  batch: boolean;
  text: string;
}

export function fieldFill(addresses: readonly string[]): FieldFill | null {
  if (!addresses.length) return null;
  return { batch: addresses.length > 1, text: addresses.join('\n') };
}
