import { afterEach, describe, expect, test, vi } from 'vitest';
import { enregistrerFichierLocal, enregistrerOctetsLocal, partagerFichier, texteVersBase64 } from './index';
import { installerAndroid, installerDocument, installerHote, installerUrlsObjet } from './faux-arrieres.test-outils';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const CONTENU = texteVersBase64('Nom;Chambre\nMme Ndoye;12\n');

describe('enregistrerFichierLocal', () => {
  test("sur Windows, l'hôte reçoit le dossier de l'application et répond le chemin complet", async () => {
    const { appels } = installerHote({ enregistrer_fichier_local: () => '/home/a/Documents/KESTRO Ombreval Pro/residents.csv' });
    const saveFile = vi.fn();
    installerAndroid({ saveFile });
    const resultat = await enregistrerFichierLocal('residents.csv', 'text/csv', CONTENU, true);
    expect(appels).toEqual([
      {
        commande: 'enregistrer_fichier_local',
        args: { dossierApp: 'KESTRO Ombreval Pro', nomFichier: 'residents.csv', contenuBase64: CONTENU, ouvrirApres: true },
      },
    ]);
    expect(resultat).toEqual({
      ok: true,
      chemin: '/home/a/Documents/KESTRO Ombreval Pro/residents.csv',
      message: 'Fichier enregistré dans : /home/a/Documents/KESTRO Ombreval Pro/residents.csv',
    });
    expect(saveFile).not.toHaveBeenCalled();
  });

  test("ouvrirApres vaut false par défaut", async () => {
    const { appels } = installerHote({ enregistrer_fichier_local: () => '/x' });
    await enregistrerFichierLocal('a.pdf', 'application/pdf', 'JVBERg==');
    expect(appels[0].args?.ouvrirApres).toBe(false);
  });

  test("sur Windows, un échec de l'hôte est montré tel quel et rien n'est téléchargé ni enregistré ailleurs", async () => {
    installerHote({
      enregistrer_fichier_local: () => {
        throw 'Écriture fichier impossible : Permission denied';
      },
    });
    const saveFile = vi.fn();
    installerAndroid({ saveFile });
    const dom = installerDocument();
    const resultat = await enregistrerFichierLocal('a.pdf', 'application/pdf', 'JVBERg==');
    expect(resultat).toEqual({
      ok: false,
      message: "Échec d'enregistrement Windows : Écriture fichier impossible : Permission denied",
    });
    expect(saveFile).not.toHaveBeenCalled();
    expect(dom.elements).toHaveLength(0);
  });

  test('sur Android, saveFile reçoit les membres attendus et son chemin est rendu', async () => {
    const saveFile = vi.fn(async () => ({ path: '/storage/emulated/0/Documents/KESTRO Ombreval Pro/a.pdf' }));
    installerAndroid({ saveFile });
    const resultat = await enregistrerFichierLocal('a.pdf', 'application/pdf', 'JVBERg==', true);
    expect(saveFile).toHaveBeenCalledWith({
      filename: 'a.pdf',
      mimeType: 'application/pdf',
      base64: 'JVBERg==',
      folder: 'KESTRO Ombreval Pro',
      openAfter: true,
    });
    expect(resultat).toEqual({
      ok: true,
      chemin: '/storage/emulated/0/Documents/KESTRO Ombreval Pro/a.pdf',
      message: 'Fichier enregistré dans : /storage/emulated/0/Documents/KESTRO Ombreval Pro/a.pdf',
    });
  });

  test.each([
    ['erreur du plugin', { saveFile: async () => { throw new Error('Stockage plein'); } }, 'Stockage plein'],
    ['méthode absente', {}, "fonction saveFile absente de l'application Android"],
  ])("sur Android, %s : échec sans repli vers le navigateur", async (_cas, plugin, texte) => {
    installerAndroid(plugin);
    const dom = installerDocument();
    const resultat = await enregistrerFichierLocal('a.pdf', 'application/pdf', 'JVBERg==');
    expect(resultat).toEqual({ ok: false, message: `Échec d'enregistrement Android : ${texte}` });
    expect(dom.elements).toHaveLength(0);
  });

  test("dans un navigateur, un lien de téléchargement porte le fichier et l'URL est libérée 1,5 s après", async () => {
    vi.useFakeTimers();
    const dom = installerDocument();
    const urls = installerUrlsObjet();
    const resultat = await enregistrerFichierLocal('residents.csv', 'text/csv;charset=utf-8', CONTENU, true);
    expect(resultat).toEqual({ ok: true, chemin: 'residents.csv', message: 'Fichier « residents.csv » téléchargé.' });
    const [lien] = dom.elements;
    expect(lien.balise).toBe('a');
    expect(lien.download).toBe('residents.csv');
    expect(lien.cliques).toBe(1);
    expect(lien.retire).toBe(true);
    expect(dom.ajoutes).toEqual([lien]);
    const blob = urls.blobs.get(lien.href!)!;
    expect(blob.type).toBe('text/csv;charset=utf-8');
    expect(await blob.text()).toBe('Nom;Chambre\nMme Ndoye;12\n');
    vi.advanceTimersByTime(1_499);
    expect(urls.liberees).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(urls.liberees).toEqual([lien.href]);
  });

  test('dans un navigateur, un contenu base64 invalide échoue sans rien télécharger', async () => {
    const dom = installerDocument();
    installerUrlsObjet();
    const resultat = await enregistrerFichierLocal('a.pdf', 'application/pdf', 'JVBE%Rg==');
    expect(resultat).toEqual({ ok: false, message: 'Échec du téléchargement : Caractère base64 invalide' });
    expect(dom.elements).toHaveLength(0);
  });
});

describe('enregistrerOctetsLocal', () => {
  const OCTETS = new TextEncoder().encode('{\n  "version": 1\n}');

  test("dans un navigateur, le téléchargement porte les octets tels quels, sans passer par le base64", async () => {
    const dom = installerDocument();
    const urls = installerUrlsObjet();
    const resultat = await enregistrerOctetsLocal('s.kestro.json', 'application/json', OCTETS);
    expect(resultat).toEqual({ ok: true, chemin: 's.kestro.json', message: 'Fichier « s.kestro.json » téléchargé.' });
    const blob = urls.blobs.get(dom.elements[0].href!)!;
    expect(blob.type).toBe('application/json');
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(OCTETS);
  });

  test("sur Windows et sur Android, l'hôte reçoit les mêmes octets en base64", async () => {
    const { appels } = installerHote({ enregistrer_fichier_local: () => '/d/s.kestro.json' });
    expect(await enregistrerOctetsLocal('s.kestro.json', 'application/json', OCTETS)).toMatchObject({ ok: true, chemin: '/d/s.kestro.json' });
    expect(appels[0].args).toMatchObject({ nomFichier: 's.kestro.json', contenuBase64: Buffer.from(OCTETS).toString('base64'), ouvrirApres: false });
    vi.unstubAllGlobals();
    const saveFile = vi.fn(async () => ({ path: '/sdcard/s.kestro.json' }));
    installerAndroid({ saveFile });
    await enregistrerOctetsLocal('s.kestro.json', 'application/json', OCTETS, true);
    expect(saveFile).toHaveBeenCalledWith(expect.objectContaining({ base64: Buffer.from(OCTETS).toString('base64'), openAfter: true }));
  });
});

describe('partagerFichier', () => {
  test("sur Windows, le fichier est enregistré dans le dossier de l'application et son chemin annoncé", async () => {
    const { appels } = installerHote({ enregistrer_fichier_local: () => 'C:\\Users\\a\\Documents\\KESTRO Ombreval Pro\\f.pdf' });
    const resultat = await partagerFichier('f.pdf', 'application/pdf', 'JVBERg==', 'Facture');
    expect(appels[0].args).toMatchObject({ dossierApp: 'KESTRO Ombreval Pro', nomFichier: 'f.pdf', ouvrirApres: false });
    expect(resultat).toMatchObject({
      ok: true,
      chemin: 'C:\\Users\\a\\Documents\\KESTRO Ombreval Pro\\f.pdf',
      message: 'Fichier prêt à partager : C:\\Users\\a\\Documents\\KESTRO Ombreval Pro\\f.pdf',
    });
  });

  test("sur Windows, un échec d'enregistrement garde son propre message", async () => {
    installerHote({
      enregistrer_fichier_local: () => {
        throw 'Caractère base64 invalide';
      },
    });
    expect(await partagerFichier('f.pdf', 'application/pdf', '*')).toEqual({
      ok: false,
      message: "Échec d'enregistrement Windows : Caractère base64 invalide",
    });
  });

  test('dans un navigateur, le fichier téléchargé est prêt à partager sous son nom', async () => {
    installerDocument();
    installerUrlsObjet();
    expect((await partagerFichier('f.json', 'application/json', texteVersBase64('{}'))).message).toBe(
      'Fichier prêt à partager : f.json',
    );
  });

  test.each([
    ['', 'f.pdf'],
    ['Facture de mars', 'Facture de mars'],
  ])('sur Android, shareFile avec le titre %j devient %j', async (titre, titreAttendu) => {
    const shareFile = vi.fn(async () => ({}));
    const saveFile = vi.fn();
    installerAndroid({ shareFile, saveFile });
    installerHote({});
    const resultat = await partagerFichier('f.pdf', 'application/pdf', 'JVBERg==', titre);
    expect(shareFile).toHaveBeenCalledWith({
      filename: 'f.pdf',
      mimeType: 'application/pdf',
      base64: 'JVBERg==',
      title: titreAttendu,
      folder: 'KESTRO Ombreval Pro',
    });
    expect(resultat).toEqual({ ok: true, message: 'Fenêtre de partage Android ouverte.' });
    expect(saveFile).not.toHaveBeenCalled();
  });

  test("sur Android, un partage en échec n'enregistre rien à la place", async () => {
    const saveFile = vi.fn();
    installerAndroid({ shareFile: async () => { throw new Error('Aucune application de partage'); }, saveFile });
    expect(await partagerFichier('f.pdf', 'application/pdf', 'JVBERg==')).toEqual({
      ok: false,
      message: 'Partage Android impossible : Aucune application de partage',
    });
    expect(saveFile).not.toHaveBeenCalled();
  });

  test("un plugin Android sans partage enregistre le fichier par saveFile", async () => {
    const saveFile = vi.fn(async () => ({ path: '/sdcard/Documents/K/f.pdf' }));
    installerAndroid({ saveFile });
    expect(await partagerFichier('f.pdf', 'application/pdf', 'JVBERg==')).toMatchObject({
      ok: true,
      message: 'Fichier prêt à partager : /sdcard/Documents/K/f.pdf',
    });
    expect(saveFile).toHaveBeenCalledOnce();
  });
});
