// The device's fingerprint and its short name ("QMV-" and 8 upper-case hexadecimal digits),
// shown on the dashboard, in the synthesis report and in sync packages.
import { configApplication } from '../catalogue';
import { empreinteSha256 } from '../store/crypto';

/** SHA-256 of "<source>|<package id>" as 64 lower-case hexadecimal digits. */
export function empreinteAppareil(
  sourceIdentifiant: string,
  identifiantPaquet: string = configApplication.identifiantPaquet,
): Promise<string> {
  return empreinteSha256(`${sourceIdentifiant}|${identifiantPaquet}`);
}

/** The prefix, "-", then the fingerprint's first 8 characters in upper case. */
export function idCourtAppareil(empreinte: string, prefixe: string = configApplication.prefixeHwid): string {
  return `${prefixe}-${empreinte.slice(0, 8).toUpperCase()}`;
}
