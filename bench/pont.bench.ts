// Bridge benchmark (run on demand, prints figures):
//
//   npx vitest run --config bench/vitest.pont.config.ts
//
// Base64 both ways for files the size of a PDF and of an installer: every save, share, print
// and Android update passes its bytes through these two functions.
import { test } from 'vitest';
import { base64VersOctets, octetsVersBase64 } from '../web/bridge';

function mediane(valeurs: number[]): number {
  const triees = [...valeurs].sort((a, b) => a - b);
  return triees[Math.floor(triees.length / 2)];
}

function mesurer(tours: number, action: () => void): number {
  const durees: number[] = [];
  for (let i = 0; i < tours; i++) {
    const debut = performance.now();
    action();
    durees.push(performance.now() - debut);
  }
  return mediane(durees);
}

test('banc du pont : base64', () => {
  for (const mio of [1, 8, 32]) {
    const octets = new Uint8Array(mio * 1_048_576);
    for (let i = 0; i < octets.length; i++) octets[i] = (i * 31 + (i >> 9)) & 0xff;
    let texte = '';
    const encodage = mesurer(5, () => {
      texte = octetsVersBase64(octets);
    });
    const decodage = mesurer(5, () => {
      base64VersOctets(texte);
    });
    console.log(
      `${String(mio).padStart(2)} Mio : octetsVersBase64 ${encodage.toFixed(1)} ms (${(mio / (encodage / 1000)).toFixed(0)} Mio/s), ` +
        `base64VersOctets ${decodage.toFixed(1)} ms (${(mio / (decodage / 1000)).toFixed(0)} Mio/s)`,
    );
  }
});
