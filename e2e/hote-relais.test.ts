import { afterAll, beforeAll, expect, test } from 'vitest';
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { lancerChromium, servirDossier, type Navigateur, type ServeurStatique } from './outils/navigateur';
import { CHEMIN_HOTE, lancerHote, relierHote, type HoteSansFenetre } from './outils/hote';

let serveur: ServeurStatique;
let chrome: Navigateur;
let hote: HoteSansFenetre;

beforeAll(async () => {
  if (!existsSync(CHEMIN_HOTE)) throw new Error(`Hôte absent : ${CHEMIN_HOTE} (lancer scripts/build.sh)`);
  serveur = await servirDossier();
  chrome = await lancerChromium();
  hote = await lancerHote();
});

afterAll(async () => {
  await chrome?.fermer();
  await serveur?.fermer();
  await hote?.fermer();
});

test("la page reçoit les réponses de l'hôte par l'invocateur relayé", async () => {
  const page = await chrome.contexte.newPage();
  await relierHote(page, hote);
  await page.goto(serveur.url);
  const resultat = await page.evaluate(async () => {
    const k = (window as unknown as { __KESTRO__: { core: { invoke: (c: string, a?: unknown) => Promise<string | null> } } })
      .__KESTRO__;
    const source = await k.core.invoke('lire_source_appareil');
    const chemin = await k.core.invoke('enregistrer_fichier_local', {
      dossierApp: 'KESTRO',
      nomFichier: 'relais.csv',
      contenuBase64: 'QUI=',
      ouvrirApres: false,
    });
    const rejet = await k.core.invoke('ouvrir_url_externe', { url: 'http://wa.me/1' }).then(
      () => 'accepté',
      (e: unknown) => (typeof e === 'string' ? e : 'rejet non textuel'),
    );
    const arret = await k.core.invoke('arreter_serveur_wifi');
    const cadre = document.createElement('iframe');
    await new Promise((ok) => {
      cadre.onload = ok;
      cadre.srcdoc = '<p>cadre</p>';
      document.body.appendChild(cadre);
    });
    const invocateurDuCadre = typeof (cadre.contentWindow as unknown as { __KESTRO__?: unknown }).__KESTRO__;
    return { source, chemin, rejet, arret, invocateurDuCadre };
  });
  expect(typeof resultat.source).toBe('string');
  expect(resultat.source).not.toBe('');
  expect(resultat.chemin).toBe(join(hote.dossiers.profil, 'Documents', 'KESTRO', 'relais.csv'));
  expect(await readFile(resultat.chemin as string, 'utf8')).toBe('AB');
  expect(resultat.rejet).toBe("Seule l'ouverture volontaire de WhatsApp est autorisée.");
  expect(resultat.arret).toBeNull();
  expect(resultat.invocateurDuCadre).toBe('undefined');
});

test("un hôte arrêté rejette les appels en attente et les suivants avec un message", async () => {
  const arrete = await lancerHote({ chemin: '/bin/true' });
  const [pendant, apres] = await Promise.allSettled([
    arrete.invoquer('lire_source_appareil'),
    new Promise((ok) => setTimeout(ok, 200)).then(() => arrete.invoquer('lire_source_appareil')),
  ]);
  expect(pendant).toEqual({ status: 'rejected', reason: 'Hôte arrêté (code 0).' });
  expect(apres).toEqual({ status: 'rejected', reason: 'Hôte arrêté (code 0).' });
  expect(await arrete.fermer()).toBe(0);
});
