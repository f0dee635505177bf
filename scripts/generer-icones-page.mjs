// Draws the page's raster icons (PNG sizes and favicon.ico) from web/public/favicon.svg with
// Debian's chromium, so every size is the same monogram. Run by hand after changing the SVG:
//   node scripts/generer-icones-page.mjs
import { readFileSync, writeFileSync } from 'node:fs';
import { chromium } from 'playwright-core';

const dossier = new URL('../web/public/', import.meta.url).pathname;
const svg = readFileSync(dossier + 'favicon.svg', 'utf8');
const tailles = {
  'favicon-16x16.png': 16,
  'favicon-32x32.png': 32,
  'favicon-48x48.png': 48,
  'apple-touch-icon.png': 180,
  'icon-192.png': 192,
  'icon-256.png': 256,
  'icon-512.png': 512,
};

const navigateur = await chromium.launch({
  executablePath: process.env.KESTRO_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu'],
});
const rendus = {};
try {
  for (const [nom, taille] of Object.entries(tailles)) {
    const page = await navigateur.newPage({ viewport: { width: taille, height: taille } });
    const image = svg.replace(/width="64" height="64"/, `width="${taille}" height="${taille}"`);
    await page.setContent(`<html><body style="margin:0;background:transparent">${image}</body></html>`);
    rendus[nom] = await page.screenshot({ omitBackground: true, clip: { x: 0, y: 0, width: taille, height: taille } });
    writeFileSync(dossier + nom, rendus[nom]);
    await page.close();
  }
} finally {
  await navigateur.close();
}

// favicon.ico: an icon directory holding the 16, 32 and 48 px PNG images as they are.
const entrees = ['favicon-16x16.png', 'favicon-32x32.png', 'favicon-48x48.png'].map((nom) => ({
  taille: tailles[nom],
  octets: rendus[nom],
}));
const entete = Buffer.alloc(6 + 16 * entrees.length);
entete.writeUInt16LE(0, 0);
entete.writeUInt16LE(1, 2);
entete.writeUInt16LE(entrees.length, 4);
let decalage = entete.length;
entrees.forEach((entree, i) => {
  const base = 6 + 16 * i;
  entete.writeUInt8(entree.taille, base);
  entete.writeUInt8(entree.taille, base + 1);
  entete.writeUInt8(0, base + 2);
  entete.writeUInt8(0, base + 3);
  entete.writeUInt16LE(1, base + 4);
  entete.writeUInt16LE(32, base + 6);
  entete.writeUInt32LE(entree.octets.length, base + 8);
  entete.writeUInt32LE(decalage, base + 12);
  decalage += entree.octets.length;
});
writeFileSync(dossier + 'favicon.ico', Buffer.concat([entete, ...entrees.map((e) => e.octets)]));
// The large logo carried for other uses is the same 512 px monogram.
writeFileSync(new URL('../web/medias/logos/logo-ombreval-512.png', import.meta.url).pathname, rendus['icon-512.png']);
console.log('Icônes de la page écrites dans', dossier);
