import { readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { expect, test } from 'vitest';

const dossier = fileURLToPath(new URL('./', import.meta.url));
const NOMS = (
  'accueil aide ajouter alerte annuler apercu archive balance banque billet bouton-plus cadenas calendrier camion ' +
  'carte categorie certificat check chevron-bas chevron-droite chevron-gauche cle client cloche code-qr colis compte ' +
  'copier corbeille crayon dashboard deconnexion diplome document dossier entrepot equipe exporter facture fermer ' +
  'filtre formation horloge importer imprimer info inventaire journal liste menu mode-clair mode-sombre paiement ' +
  'parametres partage rafraichir recherche'
).split(' ');

test('les 57 icônes au trait, 24 × 24, dessinées en couleur courante', () => {
  const presentes = readdirSync(dossier)
    .filter((f) => f.endsWith('.svg'))
    .map((f) => f.slice(0, -4))
    .sort();
  expect(presentes).toEqual([...NOMS].sort());
  for (const nom of presentes) {
    const svg = readFileSync(`${dossier}${nom}.svg`, 'utf8');
    expect(svg, nom).toMatch(/^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" width="24" height="24" viewBox="0 0 24 24"/);
    expect(svg, nom).toContain('stroke="currentColor"');
    expect(svg, nom).not.toMatch(/<script|href=/i);
  }
});
