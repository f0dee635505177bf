// Prints the size of the JavaScript and CSS that each built page loads at start, raw and gzipped:
// dist/index.html, the window's page, and dist/index-wifi.html, the page the LAN server gives staff
// devices, which also asks ahead for the join screen.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

const dist = new URL('../dist/', import.meta.url).pathname;
for (const [nom, titre] of [
  ['index.html', 'Taille initiale du front (dist/):'],
  ['index-wifi.html', 'Page des appareils du personnel (dist/index-wifi.html):'],
]) {
  if (!existsSync(join(dist, nom))) continue;
  const page = readFileSync(join(dist, nom), 'utf8');
  const chemins = [...page.matchAll(/(?:src|href)="\.?\/?(assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]);
  let brut = 0;
  let compresse = 0;
  console.log(titre);
  for (const chemin of chemins) {
    const octets = readFileSync(join(dist, chemin));
    const gz = gzipSync(octets, { level: 9 }).length;
    brut += octets.length;
    compresse += gz;
    console.log(`  ${chemin.padEnd(40)} ${String(octets.length).padStart(9)} o  gzip ${String(gz).padStart(8)} o`);
  }
  console.log(`  ${'total'.padEnd(40)} ${String(brut).padStart(9)} o  gzip ${String(compresse).padStart(8)} o`);
}
