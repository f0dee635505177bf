import { afterEach, describe, expect, test, vi } from 'vitest';
import { installerApkVerifie, telechargerEtLancerMajExe, verifierManifesteMajHttp } from './index';
import type { EvenementProgressionAndroid } from './android';
import { installerAndroid, installerHote } from './faux-arrieres.test-outils';

afterEach(() => vi.unstubAllGlobals());

const URL_MANIFESTE = 'https://www.maj.kestro.example/maj/manifeste.json';
const SHA = 'a'.repeat(64);

describe('verifierManifesteMajHttp', () => {
  test('Android passe avant Windows, et sa réponse est normalisée', async () => {
    const { invoke } = installerHote({ verifier_manifeste_maj_http: () => '{}' });
    const getUpdateManifest = vi.fn(async () => ({ status: '200', body: '{"version":"2.3.0"}', error: null }));
    installerAndroid({ getUpdateManifest });
    expect(await verifierManifesteMajHttp(URL_MANIFESTE)).toEqual({ status: 200, body: '{"version":"2.3.0"}', error: '' });
    expect(getUpdateManifest).toHaveBeenCalledWith({ url: URL_MANIFESTE });
    expect(invoke).not.toHaveBeenCalled();
  });

  test.each([
    ['réponse vide', undefined, { status: 0, body: '', error: '' }],
    ['membres de mauvais types', { status: 'abc', body: 12, error: ['x'] }, { status: 0, body: '', error: '' }],
    ['erreur réseau', { status: 0, error: 'Hôte injoignable' }, { status: 0, body: '', error: 'Hôte injoignable' }],
  ])('Android, %s', async (_cas, reponse, attendu) => {
    installerAndroid({ getUpdateManifest: async () => reponse as never });
    expect(await verifierManifesteMajHttp(URL_MANIFESTE)).toEqual(attendu);
  });

  test("Android en échec : statut 0 et le texte de l'erreur", async () => {
    installerAndroid({ getUpdateManifest: async () => { throw new Error('Délai dépassé'); } });
    expect(await verifierManifesteMajHttp(URL_MANIFESTE)).toEqual({ status: 0, body: '', error: 'Délai dépassé' });
  });

  test("Windows : la réponse JSON de l'hôte est lue", async () => {
    const { appels } = installerHote({
      verifier_manifeste_maj_http: () => '{"body":"{\\"v\\":1}","error":"","status":200}',
    });
    installerAndroid({ saveFile: vi.fn() });
    expect(await verifierManifesteMajHttp(URL_MANIFESTE)).toEqual({ status: 200, body: '{"v":1}', error: '' });
    expect(appels).toEqual([{ commande: 'verifier_manifeste_maj_http', args: { url: URL_MANIFESTE } }]);
  });

  test("Windows : une adresse refusée par l'hôte donne statut 0 et son texte", async () => {
    installerHote({
      verifier_manifeste_maj_http: () => {
        throw 'Adresse de manifeste non autorisée.';
      },
    });
    expect(await verifierManifesteMajHttp('https://ailleurs.example/x.json')).toEqual({
      status: 0,
      body: '',
      error: 'Adresse de manifeste non autorisée.',
    });
  });

  test('sans support natif : null (la page récupère le manifeste elle-même)', async () => {
    expect(await verifierManifesteMajHttp(URL_MANIFESTE)).toBeNull();
  });
});

describe('telechargerEtLancerMajExe sur Windows', () => {
  const demande = (onProgression?: (p: number, r: number, t: number) => void) => ({
    url: 'https://www.maj.kestro.example/maj/kestro-2.3.0-setup.exe',
    nomFichier: 'kestro-2.3.0-setup.exe',
    sha256Attendu: SHA,
    onProgression,
  });

  test("progression 20 avant la commande, 100 après, rien entre les deux", async () => {
    const evenements: string[] = [];
    const { appels } = installerHote({
      telecharger_et_lancer_maj_exe: () => {
        evenements.push('commande');
        return '{"message":"","ok":true,"path":"/tmp/KESTRO/updates/kestro-2.3.0-setup.exe","sha256":"' + SHA + '"}';
      },
    });
    const resultat = await telechargerEtLancerMajExe(demande((p, r, t) => evenements.push(`${p}:${r}:${t}`)));
    expect(evenements).toEqual(['20:0:0', 'commande', '100:0:0']);
    expect(appels[0]).toEqual({
      commande: 'telecharger_et_lancer_maj_exe',
      args: { url: 'https://www.maj.kestro.example/maj/kestro-2.3.0-setup.exe', nomFichier: 'kestro-2.3.0-setup.exe', sha256Attendu: SHA },
    });
    expect(resultat).toEqual({
      ok: true,
      lancee: true,
      chemin: '/tmp/KESTRO/updates/kestro-2.3.0-setup.exe',
      message: 'Installeur Windows vérifié et lancé. Vos données locales sont intégralement conservées.',
    });
  });

  test("le message de l'hôte est gardé, et un refus ne dit jamais « lancé »", async () => {
    installerHote({ telecharger_et_lancer_maj_exe: () => '{"ok":false,"message":"Empreinte SHA-256 différente."}' });
    expect(await telechargerEtLancerMajExe(demande())).toEqual({
      ok: false,
      lancee: false,
      chemin: '',
      message: 'Empreinte SHA-256 différente.',
    });
    installerHote({ telecharger_et_lancer_maj_exe: () => '{"ok":false}' });
    expect((await telechargerEtLancerMajExe(demande())).message).toBe('Échec de la mise à jour Windows.');
  });

  test("une commande rejetée : message de l'hôte, pas de 100", async () => {
    const progression: number[] = [];
    installerHote({
      telecharger_et_lancer_maj_exe: () => {
        throw 'Tâche interrompue : panne';
      },
    });
    expect(await telechargerEtLancerMajExe(demande((p) => progression.push(p)))).toEqual({
      ok: false,
      message: 'Échec de la mise à jour Windows : Tâche interrompue : panne',
    });
    expect(progression).toEqual([20]);
  });

  test("un suivi de progression qui échoue n'arrête pas l'installation", async () => {
    installerHote({ telecharger_et_lancer_maj_exe: () => '{"ok":true,"path":"p"}' });
    const resultat = await telechargerEtLancerMajExe(
      demande(() => {
        throw new Error('écran démonté');
      }),
    );
    expect(resultat.ok).toBe(true);
  });

  test('sans support natif', async () => {
    expect(await telechargerEtLancerMajExe(demande())).toEqual({ ok: false, message: 'Support natif indisponible.' });
  });
});

describe('telechargerEtLancerMajExe sur Android', () => {
  function pluginAvecProgression(
    evenements: EvenementProgressionAndroid[],
    reponse: () => Promise<Record<string, unknown>>,
  ) {
    const retrait = vi.fn(async () => {});
    let rappel: ((e: EvenementProgressionAndroid) => void) | null = null;
    const plugin = {
      addListener: vi.fn(async (_nom: 'updateProgress', r: (e: EvenementProgressionAndroid) => void) => {
        rappel = r;
        return { remove: retrait };
      }),
      downloadAndInstallUpdate: vi.fn(async () => {
        for (const e of evenements) rappel?.(e);
        return reponse();
      }),
    };
    return { plugin, retrait };
  }

  test('la progression est bornée à 0-100 et convertie en Mio arrondis à deux décimales', async () => {
    const suivis: number[][] = [];
    const { plugin, retrait } = pluginAvecProgression(
      [
        { pct: -5, receivedBytes: 0, totalBytes: 52_428_800 },
        { pct: 42.5, receivedBytes: 22_282_240, totalBytes: 52_428_800 },
        { pct: 130, receivedBytes: 1_234_567, totalBytes: 1_234_567 },
        {},
      ],
      async () => ({ ok: true, launched: true, path: '/data/kestro.apk' }),
    );
    installerHote({});
    installerAndroid(plugin);
    const resultat = await telechargerEtLancerMajExe({
      url: 'https://www.maj.kestro.example/maj/kestro.apk',
      nomFichier: 'kestro.apk',
      sha256Attendu: SHA,
      onProgression: (p, r, t) => suivis.push([p, r, t]),
    });
    expect(plugin.addListener).toHaveBeenCalledWith('updateProgress', expect.any(Function));
    expect(plugin.downloadAndInstallUpdate).toHaveBeenCalledWith({
      url: 'https://www.maj.kestro.example/maj/kestro.apk',
      filename: 'kestro.apk',
      expectedSha256: SHA,
    });
    expect(suivis).toEqual([
      [0, 0, 50],
      [42.5, 21.25, 50],
      [100, 1.18, 1.18],
      [0, 0, 0],
    ]);
    expect(resultat).toEqual({
      ok: true,
      lancee: true,
      permissionRequise: false,
      chemin: '/data/kestro.apk',
      message: "Fenêtre d'installation Android ouverte. Vos données sont intégralement conservées.",
    });
    expect(retrait).toHaveBeenCalledOnce();
  });

  test.each([
    [
      'permission à donner',
      { ok: false, launched: false, permissionRequired: true },
      "Autorisez l'installation depuis cette source sur votre téléphone, puis appuyez sur Lancer l'installation maintenant.",
    ],
    ['message du plugin', { ok: false, message: 'Empreinte différente' }, 'Empreinte différente'],
    ['échec sans message', { ok: false }, 'Échec du téléchargement de la mise à jour.'],
  ])('%s', async (_cas, reponse, message) => {
    installerAndroid({ downloadAndInstallUpdate: async () => reponse });
    expect((await telechargerEtLancerMajExe({ url: 'u', nomFichier: 'f', sha256Attendu: SHA })).message).toBe(message);
  });

  test("un échec du plugin est annoncé, et l'écoute est retirée même si le retrait échoue", async () => {
    const retrait = vi.fn(() => {
      throw new Error('déjà retirée');
    });
    installerAndroid({
      addListener: () => ({ remove: retrait }),
      downloadAndInstallUpdate: async () => {
        throw new Error('Espace insuffisant');
      },
    });
    expect(await telechargerEtLancerMajExe({ url: 'u', nomFichier: 'f', sha256Attendu: SHA, onProgression: () => {} })).toEqual({
      ok: false,
      message: 'Échec du téléchargement de la mise à jour : Espace insuffisant',
    });
    expect(retrait).toHaveBeenCalledOnce();
  });

  test("sans suivi demandé, aucune écoute n'est posée", async () => {
    const addListener = vi.fn();
    installerAndroid({ addListener, downloadAndInstallUpdate: async () => ({ ok: true }) });
    await telechargerEtLancerMajExe({ url: 'u', nomFichier: 'f', sha256Attendu: SHA });
    expect(addListener).not.toHaveBeenCalled();
  });

  test("un plugin sans téléchargement laisse la main à l'hôte", async () => {
    const { appels } = installerHote({ telecharger_et_lancer_maj_exe: () => '{"ok":true}' });
    installerAndroid({ saveFile: vi.fn() });
    expect((await telechargerEtLancerMajExe({ url: 'u', nomFichier: 'f', sha256Attendu: SHA })).ok).toBe(true);
    expect(appels).toHaveLength(1);
  });
});

describe('installerApkVerifie', () => {
  test.each([
    ['installation ouverte', { ok: true }, { ok: true, permissionRequise: false, message: "Fenêtre d'installation Android ouverte." }],
    ['permission requise', { ok: false, permissionRequired: true, message: 'Autorisez KESTRO' }, { ok: false, permissionRequise: true, message: 'Autorisez KESTRO' }],
    ['échec sans message', { ok: false }, { ok: false, permissionRequise: false, message: "Échec de l'installation Android." }],
  ])('%s', async (_cas, reponse, attendu) => {
    const installVerifiedApk = vi.fn(async () => reponse);
    installerAndroid({ installVerifiedApk });
    expect(await installerApkVerifie('/data/k.apk', SHA)).toEqual(attendu);
    expect(installVerifiedApk).toHaveBeenCalledWith({ path: '/data/k.apk', expectedSha256: SHA });
  });

  test("un échec du plugin donne son texte", async () => {
    installerAndroid({ installVerifiedApk: async () => { throw new Error('Fichier absent'); } });
    expect(await installerApkVerifie('p', SHA)).toEqual({ ok: false, message: 'Fichier absent' });
  });

  test.each([['Windows'], ['navigateur']])('indisponible (%s)', async (ou) => {
    if (ou === 'Windows') installerHote({});
    expect(await installerApkVerifie('p', SHA)).toEqual({ ok: false, message: 'Installation directe Android indisponible.' });
  });
});
