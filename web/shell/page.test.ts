// The page as delivered, before any script runs: what the browser and the host read from it.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { expect, test } from 'vitest';
import { configApplication } from '../catalogue';

const page = readFileSync(fileURLToPath(new URL('../index.html', import.meta.url)), 'utf8');

function attribut(motif: RegExp): string {
  const valeur = motif.exec(page)?.[1];
  if (valeur === undefined) throw new Error(`absent de la page : ${motif}`);
  return valeur.replace(/&#39;|&apos;/g, "'").replace(/&quot;/g, '"').replace(/&amp;/g, '&');
}

test('la description de la page est la finalité de l’application, le titre et la couleur ceux de la page', () => {
  expect(attribut(/<meta\s+name="description"\s+content="([^"]*)"/)).toBe(configApplication.finalite);
  expect(attribut(/<title>([^<]*)<\/title>/)).toBe('KESTRO Ombreval Pro — Application hors ligne KESTRO');
  expect(attribut(/<meta name="theme-color" content="([^"]*)"/)).toBe('#1D3F91');
});

test('le manifeste en ligne est le lien de données d’un objet JSON vide que chromium accepte', () => {
  const href = attribut(/<link rel="manifest" href="([^"]*)"/);
  const [entete, corps] = [href.slice(0, href.indexOf(',')), decodeURIComponent(href.slice(href.indexOf(',') + 1))];
  expect(entete).toBe('data:application/manifest+json');
  expect(JSON.parse(corps)).toEqual({});
  // Chromium reads a two-byte body "{}" as a syntax error: the object keeps a blank inside.
  expect(corps.length).toBeGreaterThan(2);
});
