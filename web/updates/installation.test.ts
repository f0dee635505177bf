import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installerDocument, installerHote, installerUrlsObjet } from '../bridge/faux-arrieres.test-outils';
import { modulesMetier } from '../catalogue';
import { baseLocale, enregistrerFiche, genererExemples } from '../store';
import {
  CLE_SAUVEGARDE_PREVENTIVE,
  empreinteSha256Octets,
  installerMiseAJour,
  messagesInstallation,
  nomFichierInstallateur,
  sauvegarderAvantMaj,
  type ProgressionMaj,
  type SauvegardePreventive,
} from './installation';
import { messagesManifeste, type ManifesteMaj } from './manifeste';
import { manifesteSigne, sha256Hex } from './manifestes-signes.test-outils';

const [RESIDENTS, SOINS] = modulesMetier.map((m) => m.table);

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function copiePreventive(): Promise<SauvegardePreventive | undefined> {
  return (await baseLocale.meta.get(CLE_SAUVEGARDE_PREVENTIVE))?.valeur as SauvegardePreventive | undefined;
}

async function actionsJournal(): Promise<Array<[string, string, string]>> {
  const lignes = await baseLocale.journal.orderBy('horodatage').toArray();
  return lignes.map((l) => [l.action, l.cible, l.details]);
}

describe('preventive copy', () => {
  it('holds every module record, the settings and the number of accounts', async () => {
    await genererExemples('u');
    await enregistrerFiche(RESIDENTS, { id: 'r-formation', nom_resident: 'Essai', est_formation: true }, 'u');
    await baseLocale.parametres.put({ cle: 'structure', valeur: { nomOrganisme: 'Les Flamboyants' } });
    await baseLocale.comptes.bulkPut([{ id: 'c1', pin_hash_hex: 'secret' } as { id: string }, { id: 'c2' }]);
    const attendu: Record<string, unknown[]> = {};
    let total = 0;
    for (const module of modulesMetier) {
      attendu[module.table] = await baseLocale.tableModule(module.table).toArray();
      total += attendu[module.table].length;
    }

    const resultat = await sauvegarderAvantMaj('directrice');

    const copie = await copiePreventive();
    expect(resultat).toEqual({ ok: true, totalFiches: total, horodatageIso: copie?.cree_le_utc });
    expect(copie).toEqual({
      cree_le_utc: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/),
      version_avant_maj: '2.2.0',
      identifiant_paquet: 'com.kestro.ombreval',
      total_fiches: total,
      structure: { nomOrganisme: 'Les Flamboyants' },
      comptes_nb: 2,
      tables: attendu,
    });
    expect(copie?.tables[RESIDENTS].some((f) => f.id === 'r-formation')).toBe(true);
    expect(JSON.stringify(copie)).not.toContain('secret');
    expect((await actionsJournal()).at(-1)).toEqual(['SAUVEGARDE_PREVENTIVE_MAJ', '2.2.0', `${total} fiche(s) protégées`]);
  });

  it('an empty device keeps a copy with no structure; a second copy replaces the first', async () => {
    await sauvegarderAvantMaj();
    expect(await copiePreventive()).toMatchObject({ total_fiches: 0, structure: null, comptes_nb: 0 });
    await enregistrerFiche(SOINS, { id: 's1' }, 'u');
    await sauvegarderAvantMaj();
    expect(await baseLocale.meta.count()).toBe(1);
    expect(await copiePreventive()).toMatchObject({ total_fiches: 1 });
    expect((await actionsJournal()).filter(([action]) => action === 'SAUVEGARDE_PREVENTIVE_MAJ')).toHaveLength(2);
  });
});

describe('installer file name', () => {
  const refusExe = {
    ok: false,
    message: 'Nom du fichier de mise à jour refusé : un installeur Windows doit se terminer par .exe. Vos données sont intactes.',
  };
  const refusApk = {
    ok: false,
    message: 'Nom du fichier de mise à jour refusé : un installeur Android doit se terminer par .apk. Vos données sont intactes.',
  };
  it.each<[string, Partial<ManifesteMaj>, unknown]>([
    ['the given name', { filename: 'Setup.EXE' }, { ok: true, nom: 'Setup.EXE' }],
    ['no name: built from the version', { filename: undefined }, { ok: true, nom: 'KESTRO_ombreval_v2.3.0.exe' }],
    ['a blank name: built from the version', { filename: '  ' }, { ok: true, nom: 'KESTRO_ombreval_v2.3.0.exe' }],
    ['an Android package without a name', { platform: 'android', filename: undefined }, { ok: true, nom: 'KESTRO_ombreval_v2.3.0.apk' }],
    ['another platform counts as Android', { platform: 'ios', filename: 'x.apk' }, { ok: true, nom: 'x.apk' }],
    ['accents and slashes cleaned', { filename: '../mise à jour.exe' }, { ok: true, nom: '_mise _ jour.exe' }],
    ['a trailing dot dropped', { filename: 'x.exe.' }, { ok: true, nom: 'x.exe' }],
    ['a text file', { filename: 'notes.txt' }, refusExe],
    ['no extension', { filename: 'setup' }, refusExe],
    ['an extension alone', { filename: '.exe' }, refusExe],
    ['a name holding ".."', { filename: 'a..b.exe' }, refusExe],
    ['a script', { filename: 'setup.exe.bat' }, refusExe],
    ['an Android package for Windows', { filename: 'app.apk' }, refusExe],
    ['a Windows program for Android', { platform: 'android', filename: 'app.exe' }, refusApk],
  ])('%s', (_nom, membres, attendu) => {
    expect(nomFichierInstallateur({ ...manifesteSigne(), ...membres })).toEqual(attendu);
  });
});

describe('SHA-256 of a download', () => {
  it('is the same with and without Web Crypto', async () => {
    const octets = new TextEncoder().encode('installeur');
    expect(await empreinteSha256Octets(octets)).toBe(sha256Hex(octets));
    vi.stubGlobal('crypto', {});
    expect(await empreinteSha256Octets(octets)).toBe(sha256Hex(octets));
  });
});

function suivi() {
  const rapports: ProgressionMaj[] = [];
  return { rapports, onProgression: (p: ProgressionMaj) => void rapports.push(p) };
}

describe('installation through the Windows host', () => {
  it('copies the data, then has the host download, check and start the installer', async () => {
    const manifeste = manifesteSigne({ sha256_binaire: ` ${sha256Hex('exe').toUpperCase()} ` });
    const { appels } = installerHote({
      telecharger_et_lancer_maj_exe: () =>
        JSON.stringify({ ok: true, path: '/local/KESTRO/updates/KESTRO_ombreval_v2.3.0.exe', sha256: sha256Hex('exe'), message: 'Installeur lancé.' }),
    });
    const { rapports, onProgression } = suivi();
    const resultat = await installerMiseAJour({ manifeste, utilisateur: 'directrice', onProgression });
    expect(resultat).toEqual({
      ok: true,
      permissionRequise: undefined,
      cheminLocal: '/local/KESTRO/updates/KESTRO_ombreval_v2.3.0.exe',
      message: 'Installeur lancé.',
    });
    expect(appels).toEqual([
      {
        commande: 'telecharger_et_lancer_maj_exe',
        args: { url: manifeste.download_url, nomFichier: 'KESTRO_ombreval_v2.3.0.exe', sha256Attendu: sha256Hex('exe') },
      },
    ]);
    expect(rapports).toEqual([
      { pct: 2, recuMo: 0, totalMo: 0, etape: 'Sauvegarde locale préventive de vos données…' },
      { pct: 5, recuMo: 0, totalMo: 0, etape: 'Téléchargement sécurisé de la mise à jour…' },
      { pct: 20, recuMo: 0, totalMo: 0, etape: 'Téléchargement en cours (20 %)…' },
      { pct: 100, recuMo: 0, totalMo: 0, etape: 'Téléchargement en cours (100 %)…' },
    ]);
    expect(await actionsJournal()).toEqual([
      ['SAUVEGARDE_PREVENTIVE_MAJ', '2.2.0', '0 fiche(s) protégées'],
      ['INSTALLATION_MAJ_VERIFIEE', '2.3.0', sha256Hex('exe').slice(0, 16)],
    ]);
  });

  it('a refused installer is reported; the preventive copy stays', async () => {
    installerHote({
      telecharger_et_lancer_maj_exe: () => {
        throw 'Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes.';
      },
    });
    expect(await installerMiseAJour({ manifeste: manifesteSigne() })).toEqual({
      ok: false,
      message: 'Échec de la mise à jour Windows : Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes.',
    });
    expect(await copiePreventive()).toBeDefined();
    expect((await actionsJournal()).map(([action]) => action)).toEqual(['SAUVEGARDE_PREVENTIVE_MAJ']);
  });

  it.each<[string, ManifesteMaj, string]>([
    ['a manifest altered since the check', { ...manifesteSigne(), download_url: 'x', latest_version: '9.0.0' }, messagesManifeste.signatureRefusee],
    ['an installer name that is no installer', manifesteSigne({ filename: 'notes.txt' }), 'Nom du fichier de mise à jour refusé'],
  ])('%s stops before the copy and the download', async (_nom, manifeste, message) => {
    const { appels } = installerHote({ telecharger_et_lancer_maj_exe: () => '{}' });
    const resultat = await installerMiseAJour({ manifeste });
    expect(resultat.ok).toBe(false);
    expect(resultat.message.startsWith(message)).toBe(true);
    expect(appels).toHaveLength(0);
    expect(await copiePreventive()).toBeUndefined();
  });
});

/** A browser answer whose body arrives in the given chunks (or fails after them). */
function reponseFlux(morceaux: Uint8Array[], options: { status?: number; longueur?: number; couper?: boolean } = {}) {
  let rang = 0;
  const corps = new ReadableStream<Uint8Array>({
    pull(controleur) {
      if (rang < morceaux.length) controleur.enqueue(morceaux[rang++]);
      else if (options.couper) controleur.error(new TypeError('network error'));
      else controleur.close();
    },
  });
  const status = options.status ?? 200;
  const entetes = new Headers(options.longueur !== undefined ? { 'content-length': String(options.longueur) } : {});
  return { ok: status >= 200 && status < 300, status, headers: entetes, body: corps };
}

describe('installation in a plain browser', () => {
  // Small enough to stay quick on a loaded machine, large enough to show hundredths of a MiB.
  const morceaux = [new Uint8Array(70_000).fill(1), new Uint8Array(70_000).fill(2)];
  const tout = new Uint8Array(Buffer.concat(morceaux));

  it('without any size: 60 % while receiving, then 98 and 100; the verified file is saved', async () => {
    const manifeste = manifesteSigne({ platform: 'android', filename: undefined, size_bytes: undefined, sha256_binaire: sha256Hex(tout) });
    vi.stubGlobal('fetch', vi.fn(async () => reponseFlux(morceaux)));
    const { elements } = installerDocument();
    const { blobs } = installerUrlsObjet();
    const { rapports, onProgression } = suivi();
    const resultat = await installerMiseAJour({ manifeste, utilisateur: 'directrice', onProgression });
    expect(resultat).toEqual({
      ok: true,
      cheminLocal: 'KESTRO_ombreval_v2.3.0.apk',
      message:
        "Fichier de mise à jour v2.3.0 vérifié (SHA-256 conforme) et enregistré. Ouvrez-le pour terminer l'installation sans perdre vos données.",
    });
    expect(rapports.map((r) => r.pct)).toEqual([2, 60, 60, 98, 100]);
    expect(rapports[1]).toEqual({ pct: 60, recuMo: 0.07, totalMo: 0, etape: 'Téléchargement : 0,07 Mo' });
    const [blob] = blobs.values();
    expect(blob.type).toBe('application/vnd.android.package-archive');
    expect(Buffer.from(await blob.arrayBuffer()).equals(Buffer.from(tout))).toBe(true);
    expect(elements.find((e) => e.balise === 'a')?.download).toBe('KESTRO_ombreval_v2.3.0.apk');
    expect((await actionsJournal()).at(-1)).toEqual(['TELECHARGEMENT_MAJ_VERIFIEE', '2.3.0', sha256Hex(tout).slice(0, 16)]);
  });

  it('with a content length: percentages up to 96, the sizes in the step', async () => {
    const manifeste = manifesteSigne({ sha256_binaire: sha256Hex(tout), size_bytes: 99 });
    vi.stubGlobal('fetch', vi.fn(async () => reponseFlux(morceaux, { longueur: tout.length })));
    installerDocument();
    installerUrlsObjet();
    const { rapports, onProgression } = suivi();
    expect((await installerMiseAJour({ manifeste, onProgression })).ok).toBe(true);
    expect(rapports.map((r) => r.pct)).toEqual([2, 50, 96, 98, 100]);
    expect(rapports[2].etape).toBe('Téléchargement : 0,13 Mo / 0,13 Mo');
  });

  it('a tampered download is dropped; the preventive copy and its audit row are there', async () => {
    const manifeste = manifesteSigne({ sha256_binaire: sha256Hex('autre chose') });
    vi.stubGlobal('fetch', vi.fn(async () => reponseFlux(morceaux)));
    installerDocument();
    const { blobs } = installerUrlsObjet();
    expect(await installerMiseAJour({ manifeste })).toEqual({ ok: false, message: messagesInstallation.fichierEndommage });
    expect(blobs.size).toBe(0);
    expect(await copiePreventive()).toBeDefined();
    expect((await actionsJournal()).map(([action]) => action)).toEqual(['SAUVEGARDE_PREVENTIVE_MAJ']);
  });

  it.each([
    ['an error status', () => reponseFlux([], { status: 404 }), 'Le téléchargement a été interrompu (code 404). Appuyez sur Réessayer.'],
    ['a cut connection', () => reponseFlux([morceaux[0]], { couper: true }), messagesInstallation.telechargementCoupe],
    [
      'no connection at all',
      () => {
        throw new TypeError('Failed to fetch');
      },
      messagesInstallation.telechargementCoupe,
    ],
  ])('%s fails with a retry message', async (_nom, repondre, message) => {
    vi.stubGlobal('fetch', vi.fn(async () => repondre()));
    expect(await installerMiseAJour({ manifeste: manifesteSigne() })).toEqual({ ok: false, message });
  });
});
