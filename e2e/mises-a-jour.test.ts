// Updates in real chromium with the real host: the welcome card after an update, the reminder,
// then the check of the maker's manifest and the installation through the windowless host, whose
// HTTPS client and system opener are stand-ins on PATH. The stand-in client serves a manifest
// signed here with the test key and an installer from a folder. The application under test is
// built here with the test keys as its build setting; the default build, given none, must refuse
// that same manifest.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { DOSSIER_DIST, lancerChromium, servirDossier, type Navigateur, type ServeurStatique } from './outils/navigateur';
import { construireApplication } from './outils/page-essai';
import { preparerFauxServiceMaj, type FauxServiceMaj } from './outils/faux-maj';
import { lancerHote, relierHote, type HoteSansFenetre } from './outils/hote';
import { entrerDansApplication } from './outils/session';
import { lireTable } from './outils/base-page';
import { clesPubliquesEssai, manifesteSigne, sha256Hex } from '../web/updates/manifestes-signes.test-outils';

/** A Windows program as the host expects one: "MZ", at least 1,024 bytes. */
function installeur(graine: number): Buffer {
  const octets = Buffer.alloc(4096, graine);
  octets.write('MZ', 0, 'latin1');
  return octets;
}

const TRENTE_ET_UN_JOURS_MS = 31 * 24 * 3600 * 1000;

let faux: FauxServiceMaj;
let dossierFaux: string;
let serveur: ServeurStatique;
let serveurParDefaut: ServeurStatique;
let dossierApplication: string | undefined;
let chrome: Navigateur;
let hote: HoteSansFenetre;
let page: Page;
const appels = (programme: 'curl' | 'xdg-open') => faux.appels(programme);

beforeAll(async () => {
  faux = await preparerFauxServiceMaj();
  dossierFaux = faux.dossier;
  hote = await lancerHote({ env: faux.env });
  dossierApplication = await construireApplication('maj-cles-essai', { KESTRO_CLES_PUBLIQUES_MAJ: clesPubliquesEssai.join(',') });
  serveur = await servirDossier(dossierApplication);
  serveurParDefaut = await servirDossier(process.env.KESTRO_DIST ?? DOSSIER_DIST);
  chrome = await lancerChromium();
  await relierHote(chrome.contexte, hote);
  page = await chrome.contexte.newPage();
});

afterAll(async () => {
  await chrome?.fermer();
  await serveur?.fermer();
  await serveurParDefaut?.fermer();
  if (dossierApplication) await rm(dossierApplication, { recursive: true, force: true });
  await hote?.fermer();
  await faux?.fermer();
});

describe('mises à jour par l’hôte', () => {
  const bon = installeur(1);
  const manifeste = manifesteSigne({
    sha256_binaire: sha256Hex(bon),
    filename: 'KESTRO_ombreval_v2.3.0.exe',
    size_bytes: bon.length,
  });

  test('rappel après 30 jours, vérification, installation vérifiée avec copie préventive', async () => {
    await writeFile(join(dossierFaux, 'manifeste.json'), JSON.stringify(manifeste));
    await writeFile(join(dossierFaux, 'installeur'), bon);

    await page.goto(serveur.url);
    await entrerDansApplication(page, { nomOrganisme: 'Les Flamboyants' });
    const carteVersion = page.getByTestId('carte-version-installee');
    await expect.poll(() => carteVersion.count()).toBe(0); // a first installation shows no welcome
    // As if the reminder's anchor had been set 31 days ago, and 2.1.9 had run before this version:
    await page.evaluate((il) => {
      localStorage.setItem('kestro-update-anchor-init-ms', String(Date.now() - il));
      localStorage.setItem('kestro-last-seen-app-version', '2.1.9');
    }, TRENTE_ET_UN_JOURS_MS);
    await page.reload();
    await carteVersion.getByText('Version 2.2.0 installée').waitFor();
    const entree = page.getByTestId('nav-mises-a-jour');
    await expect.poll(() => entree.locator('.kestro-maj-dot').count()).toBe(1);

    await carteVersion.getByRole('button', { name: 'Lire le journal des mises à jour' }).click();
    await expect(
      page.evaluate(() => [localStorage.getItem('kestro-post-update-welcome-version'), localStorage.getItem('kestro-last-seen-app-version')]),
    ).resolves.toEqual([null, '2.2.0']);
    const ecran = page.getByTestId('ecran-mises-a-jour');
    await ecran.waitFor();
    await expect.poll(() => page.getByTestId('maj-version-actuelle').textContent()).toBe('2.2.0');
    await expect.poll(() => ecran.textContent()).toContain('100 % hors ligne par défaut');
    await expect.poll(() => appels('curl')).toEqual([]); // nothing is fetched until the user asks

    // The release journal, offline, filtered by category.
    const bloc = page.getByTestId('bloc-version-2.2.0');
    await expect.poll(() => bloc.locator('summary').textContent()).toBe('Version 2.2.0 — 02/12/2026 (Version actuelle)6 points');
    await page.getByTestId('filtre-maj-corrections').click();
    await expect.poll(() => bloc.locator('summary').textContent()).toBe('Version 2.2.0 — 02/12/2026 (Version actuelle)1 point');
    await expect.poll(() => bloc.locator('li').count()).toBe(1);
    await page.getByTestId('filtre-maj-tout').click();
    await expect.poll(() => bloc.locator('li').count()).toBe(6);

    await page.getByTestId('btn-verifier-mises-a-jour').click();
    const statut = page.getByTestId('statut-verification-maj');
    await statut.getByText('Nouvelle version 2.3.0 disponible et vérifiée. Vos données seront intégralement conservées.').waitFor();
    await expect.poll(() => entree.locator('.kestro-maj-dot').count()).toBe(0);
    await expect.poll(() => ecran.textContent()).toMatch(/Dernière vérification : \d\d\/\d\d\/\d{4}/);
    const [requete] = await appels('curl');
    expect(requete.at(-1)).toBe(
      'https://maj.kestro.example/wp-json/kestro/v2/update/manifest?app=ombreval&current=2.2.0&platform=windows',
    );
    const carte = page.getByTestId('carte-maj-disponible');
    await expect.poll(() => carte.textContent()).toContain(`Empreinte vérifiée : ${sha256Hex(bon).slice(0, 16)}… · Taille : 0,0 Mo`);

    await page.getByTestId('btn-installer-maj').click();
    await statut
      .getByText('Installeur Windows vérifié (SHA-256 conforme) et lancé. Vos données sont intégralement conservées.')
      .waitFor();
    await expect.poll(() => page.getByTestId('barre-progression-maj').textContent()).toContain('100 %');

    // The preventive copy is in `meta`, audited before the verified installation.
    const [copie] = (await lireTable(page, 'meta')).filter((ligne) => ligne.cle === 'sauvegarde_preventive_avant_maj');
    expect(copie?.valeur).toMatchObject({
      version_avant_maj: '2.2.0',
      identifiant_paquet: 'com.kestro.ombreval',
      total_fiches: 0,
      comptes_nb: 1,
      structure: { nomOrganisme: 'Les Flamboyants' },
    });
    const actions = (await lireTable(page, 'journal'))
      .sort((a, b) => String(a.horodatage).localeCompare(String(b.horodatage)))
      .map((ligne) => ligne.action);
    expect(actions.slice(-2)).toEqual(['SAUVEGARDE_PREVENTIVE_MAJ', 'INSTALLATION_MAJ_VERIFIEE']);

    // The installer was saved with its bytes, and the opener called once, on it.
    const chemin = join(hote.dossiers.local, 'KESTRO', 'updates', 'KESTRO_ombreval_v2.3.0.exe');
    expect((await readFile(chemin)).equals(bon)).toBe(true);
    await expect.poll(() => appels('xdg-open')).toEqual([[chemin]]);
    const telechargement = (await appels('curl')).at(-1)!;
    expect(telechargement.slice(telechargement.indexOf('-o'), telechargement.indexOf('-o') + 2)).toEqual(['-o', chemin]);
    expect(telechargement.at(-1)).toBe(manifeste.download_url);
  });

  test('un installeur altéré est refusé par l’hôte et rien n’est ouvert', async () => {
    await writeFile(join(dossierFaux, 'installeur'), installeur(2));
    await page.getByTestId('btn-installer-maj').click();
    const erreur = page.getByTestId('erreur-maj');
    await erreur
      .getByText(
        'Échec de la mise à jour Windows : Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes.',
      )
      .waitFor();
    expect(await readdir(join(hote.dossiers.local, 'KESTRO', 'updates'))).toEqual([]);
    await expect.poll(() => appels('xdg-open')).toHaveLength(1); // only the earlier, verified one

    // "Réessayer" runs the installation again: still refused, still nothing opened.
    const telechargements = (await appels('curl')).length;
    await page.getByTestId('btn-reessayer-maj').click();
    await expect.poll(async () => (await appels('curl')).length).toBe(telechargements + 1);
    // Usable again: the installation is over (while it runs the button keeps the focus, unusable).
    await page.locator('[data-testid="btn-installer-maj"]:enabled:not([aria-disabled="true"])').waitFor();
    await erreur.getByText('Contrôle SHA-256 refusé', { exact: false }).waitFor();
    // The failure is the status too: the earlier "version available" line no longer shows.
    await expect.poll(() => page.getByTestId('statut-verification-maj').textContent()).toContain('Contrôle SHA-256 refusé');
    await expect.poll(() => appels('xdg-open')).toHaveLength(1);
    const copies = (await lireTable(page, 'meta')).filter((ligne) => ligne.cle === 'sauvegarde_preventive_avant_maj');
    expect(copies).toHaveLength(1); // each attempt replaced the one copy
  });

  test('la version construite sans réglage de clés refuse un manifeste signé avec la clé d’essai', async () => {
    await writeFile(join(dossierFaux, 'manifeste.json'), JSON.stringify(manifeste));
    const parDefaut = await chrome.contexte.newPage();
    await parDefaut.goto(serveurParDefaut.url);
    await entrerDansApplication(parDefaut, { nomOrganisme: 'Les Flamboyants' });
    await parDefaut.getByTestId('nav-mises-a-jour').click();
    await parDefaut.getByTestId('btn-verifier-mises-a-jour').click();
    await parDefaut
      .getByTestId('erreur-maj')
      .getByText("Cette version de l'application ne contient aucune clé de vérification des mises à jour", { exact: false })
      .waitFor();
    await expect.poll(() => parDefaut.getByTestId('carte-maj-disponible').count()).toBe(0);
    await parDefaut.close();
  });
});
