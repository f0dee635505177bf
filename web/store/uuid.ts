// Random UUID v4 for record ids, operation ids and journal rows.
// Pages served to staff phones over plain http are not secure contexts: there
// `crypto.randomUUID` is missing, while `crypto.getRandomValues` still exists.

function octetsAleatoires(nombre: number): Uint8Array {
  const octets = new Uint8Array(nombre);
  globalThis.crypto.getRandomValues(octets);
  return octets;
}

/** UUID v4 built from 16 random bytes (version and variant bits set), lower case. */
export function uuidDepuisOctets(octets: Uint8Array): string {
  const b = Uint8Array.from(octets.subarray(0, 16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const hex = Array.from(b, (o) => o.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** A new random UUID v4 (36 lower-case characters), in secure and plain-http pages alike. */
export function genererUuid(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  return uuidDepuisOctets(octetsAleatoires(16));
}
