// Prints the size of the JavaScript and CSS that dist/index.html loads at start, raw and gzipped.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

const dist = new URL('../dist/', import.meta.url).pathname;
const page = readFileSync(join(dist, 'index.html'), 'utf8');
const chemins = [...page.matchAll(/(?:src|href)="\.?\/?(assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]);
let brut = 0;
let compresse = 0;
console.log('Taille initiale du front (dist/):');
for (const chemin of chemins) {
  const octets = readFileSync(join(dist, chemin));
  const gz = gzipSync(octets, { level: 9 }).length;
  brut += octets.length;
  compresse += gz;
  console.log(`  ${chemin.padEnd(40)} ${String(octets.length).padStart(9)} o  gzip ${String(gz).padStart(8)} o`);
}
console.log(`  ${'total'.padEnd(40)} ${String(brut).padStart(9)} o  gzip ${String(compresse).padStart(8)} o`);
