// The database's name, apart from the database code so that the start-up can read it without that code.
import { configApplication } from '../catalogue';

/** "kestro_" and the package id with every character other than an ASCII letter or digit as "_". */
export function nomBaseLocale(identifiantPaquet: string = configApplication.identifiantPaquet): string {
  return `kestro_${identifiantPaquet.replace(/[^A-Za-z0-9]/g, '_')}`;
}
