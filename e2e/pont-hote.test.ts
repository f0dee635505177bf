// The bridge in a real browser: without a host it downloads files itself; with the page's
// invoker relayed to the real host (windowless channel), files land in Documents and the
// host's refusals reach the page in French.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { chmod, mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import type { Page } from 'playwright-core';
import { lancerChromium, type Navigateur } from './outils/navigateur';
import { servirPage, type PageServie } from './outils/page-essai';
import { lancerHote, relierHote, type HoteSansFenetre } from './outils/hote';

const PONT = new URL('../web/bridge/index.ts', import.meta.url).pathname;

// The test page: the bridge's public functions, reachable from page.evaluate.
const PAGE_HTML = `<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Banc du pont</title></head>
<body><p id="etat">chargement</p><script type="module" src="./entree.ts"></script></body></html>`;
const ENTREE = `import * as pont from ${JSON.stringify(PONT)};
(window as unknown as { pont: typeof pont }).pont = pont;
document.getElementById('etat')!.textContent = 'prêt';
`;

type Pont = typeof import('../web/bridge/index');
declare global {
  interface Window {
    pont: Pont;
  }
}

let dossierFaux: string;
let dossierSource: string;
let serveur: PageServie;
let chrome: Navigateur;

beforeAll(async () => {
  dossierSource = await mkdtemp(join(tmpdir(), 'kestro-banc-pont-src-'));
  await writeFile(join(dossierSource, 'index.html'), PAGE_HTML);
  await writeFile(join(dossierSource, 'entree.ts'), ENTREE);
  serveur = await servirPage(dossierSource, 'banc-pont');
  chrome = await lancerChromium();
  // The system's link opener, replaced by one that only writes down what it was given.
  dossierFaux = await mkdtemp(join(tmpdir(), 'kestro-banc-pont-faux-'));
  await writeFile(join(dossierFaux, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> "${join(dossierFaux, 'ouvertures.txt')}"\n`);
  await chmod(join(dossierFaux, 'xdg-open'), 0o755);
});

afterAll(async () => {
  await chrome?.fermer();
  await serveur?.fermer();
  for (const dossier of [dossierSource, dossierFaux]) if (dossier) await rm(dossier, { recursive: true, force: true });
});

async function ouvrirBanc(): Promise<Page> {
  const page = await chrome.contexte.newPage();
  await page.goto(serveur.url);
  await page.locator('#etat', { hasText: 'prêt' }).waitFor();
  return page;
}

/** Bytes 0-255 repeated, past one 32 KiB slice: every byte value crosses the bridge. */
function octetsEssai(taille = 70_000): Buffer {
  const octets = Buffer.alloc(taille);
  for (let i = 0; i < taille; i++) octets[i] = (i * 7 + (i >> 8)) & 0xff;
  return octets;
}

describe('dans un simple navigateur', () => {
  test('un fichier enregistré est téléchargé avec ses octets exacts, sous son nom', async () => {
    const page = await ouvrirBanc();
    expect(await page.evaluate(() => window.pont.plateformeNative())).toBe('web');
    const octets = octetsEssai();
    const [telechargement, resultat] = await Promise.all([
      page.waitForEvent('download'),
      page.evaluate(
        (liste) => window.pont.enregistrerFichierLocal('résidents-mars.bin', 'application/octet-stream', window.pont.octetsVersBase64(new Uint8Array(liste))),
        Array.from(octets),
      ),
    ]);
    expect(resultat).toEqual({ ok: true, chemin: 'résidents-mars.bin', message: 'Fichier « résidents-mars.bin » téléchargé.' });
    expect(telechargement.suggestedFilename()).toBe('résidents-mars.bin');
    const chemin = await telechargement.path();
    expect(Buffer.compare(await readFile(chemin!), octets)).toBe(0);
    await page.close();
  });

  test("l'identifiant du navigateur survit au rechargement de la page", async () => {
    const page = await ouvrirBanc();
    const premier = await page.evaluate(() => window.pont.lireSourceAppareil());
    expect(premier).toMatch(/^APP-[0-9a-f-]{36}$/);
    await page.reload();
    await page.locator('#etat', { hasText: 'prêt' }).waitFor();
    expect(await page.evaluate(() => window.pont.lireSourceAppareil())).toBe(premier);
    await expect.poll(() => page.evaluate(() => localStorage.getItem('kestro-device-id'))).toBe(premier);
    await page.close();
  });
});

describe("avec l'hôte réel (canal sans fenêtre)", () => {
  let hote: HoteSansFenetre;
  let page: Page;

  beforeAll(async () => {
    hote = await lancerHote({ env: { PATH: `${dossierFaux}:${process.env.PATH ?? ''}` } });
    page = await chrome.contexte.newPage();
    await relierHote(page, hote);
    await page.goto(serveur.url);
    await page.locator('#etat', { hasText: 'prêt' }).waitFor();
  });

  afterAll(async () => {
    await page?.close();
    await hote?.fermer();
  });

  const dossierApplication = () => join(hote.dossiers.profil, 'Documents', 'KESTRO Ombreval Pro');

  test("la page voit l'hôte Windows et lit l'identifiant de la machine", async () => {
    expect(await page.evaluate(() => window.pont.plateformeNative())).toBe('windows');
    const identifiantHote = await hote.invoquer('lire_source_appareil');
    expect(await page.evaluate(() => window.pont.lireSourceAppareil())).toBe(identifiantHote!.trim());
  });

  test('un fichier enregistré arrive dans Documents, dossier de l’application, avec ses octets exacts', async () => {
    const octets = octetsEssai(100_003);
    let telechargements = 0;
    page.on('download', () => telechargements++);
    const resultat = await page.evaluate(
      (liste) =>
        window.pont.enregistrerFichierLocal('releve-mars.pdf', 'application/pdf', window.pont.octetsVersBase64(new Uint8Array(liste))),
      Array.from(octets),
    );
    const attendu = join(dossierApplication(), 'releve-mars.pdf');
    expect(resultat).toEqual({ ok: true, chemin: attendu, message: `Fichier enregistré dans : ${attendu}` });
    expect(Buffer.compare(await readFile(attendu), octets)).toBe(0);
    // Shared on this host: the same folder, the full path announced.
    const partage = await page.evaluate(() =>
      window.pont.partagerFichier('synthese.json', 'application/json', window.pont.texteVersBase64('{"résidents":3}')),
    );
    const cheminPartage = join(dossierApplication(), 'synthese.json');
    expect(partage).toMatchObject({ ok: true, message: `Fichier prêt à partager : ${cheminPartage}` });
    expect(await readFile(cheminPartage, 'utf8')).toBe('{"résidents":3}');
    expect(telechargements).toBe(0);
  });

  test("un contenu refusé par l'hôte : son message en français, rien n'est écrit ni téléchargé", async () => {
    let telechargements = 0;
    page.on('download', () => telechargements++);
    const resultat = await page.evaluate(() => window.pont.enregistrerFichierLocal('casse.csv', 'text/csv', 'YWJj*ZGVm'));
    expect(resultat).toEqual({ ok: false, message: "Échec d'enregistrement Windows : Caractère base64 invalide" });
    const presents = existsSync(dossierApplication()) ? await readdir(dossierApplication()) : [];
    expect(presents).not.toContain('casse.csv');
    expect(telechargements).toBe(0);
  });

  test("un lien refusé rejette avec le message de l'hôte ; un lien WhatsApp est confié à l'ouvreur tel quel", async () => {
    const refus = await page.evaluate(() =>
      window.pont.pontHote()!('ouvrir_url_externe', { url: 'http://exemple.org/' }).then(
        () => 'ouvert',
        (erreur: unknown) => erreur,
      ),
    );
    expect(refus).toBe("Seule l'ouverture volontaire de WhatsApp est autorisée.");

    const whatsapp = await page.evaluate(() => window.pont.ouvrirWhatsApp('Bonjour & bienvenue à la résidence', '+242 06 612 34 56'));
    const lien = `https://wa.me/242066123456?text=${encodeURIComponent('Bonjour & bienvenue à la résidence')}`;
    expect(whatsapp).toEqual({
      ok: true,
      url: lien,
      message: "WhatsApp s'est ouvert avec votre message : appuyez sur Envoyer dans WhatsApp.",
    });
    await expect.poll(async () => readFile(join(dossierFaux, 'ouvertures.txt'), 'utf8').catch(() => '')).toBe(`${lien}\n`);
  });

  test("une adresse de manifeste refusée revient avec le texte de l'hôte, sans exception", async () => {
    const reponse = await page.evaluate(() => window.pont.verifierManifesteMajHttp('https://ailleurs.example/manifeste.json'));
    expect(reponse).toMatchObject({ status: 0, body: '' });
    expect(reponse!.error).toMatch(/^Destination manifeste non autorisée/);
  });

  test("serveur local : l'état se lit, et un instantané refusé rejette avec le texte de l'hôte", async () => {
    const etat = await page.evaluate(() => window.pont.etatServeurWifi());
    expect(etat).toMatchObject({ actif: false, port: 47820, sessions: [] });
    const refus = await page.evaluate(() => window.pont.majSnapshotWifi('{').then(() => 'accepté', (erreur: unknown) => erreur));
    expect(refus).toMatch(/^Snapshot JSON invalide : /);
  });
});
