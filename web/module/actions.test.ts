import { describe, expect, test, vi } from 'vitest';
import { moduleParId, type DefinitionModule } from '../catalogue';
import { droitsDuRole } from '../shell';
import {
  enregistrerFormulaire,
  exporterCsv,
  fichesExternes,
  importerCsv,
  lireFichesLocales,
  messageApresReponses,
  messageImportEnCours,
  supprimerFiches,
  type ServicesModule,
} from './actions';
import { MESSAGE_CSV_ILLISIBLE, MESSAGE_CSV_VIDE, texteExportCsv } from './csv';
import type { ContexteEnregistrement, ResultatEnregistrement } from './enregistrement';
import { ficheEssai } from '../store/fiche-essai.test-outils';

const pensions = moduleParId('module5') as DefinitionModule;
const contexte: ContexteEnregistrement = { utilisateur: 'admin', modeFormation: false };
const proprietaire = droitsDuRole('proprietaire');
const lecteur = droitsDuRole('lecteur');

const fiche = ficheEssai;

const quittance = {
  num_quittance: 'PEN-1',
  date_echeance: '05/11/2026',
  resident_payeur: 'Papa Roger',
  formule_hebergement: 'Pension mensuelle Senior autonome',
  mode_paiement: 'Mobile Money Résidence',
  montant_attendu: 280000,
  montant_verse: 180000,
  statut: 'Acompte familial reçu',
};

/** Services that fail loudly unless a test gives its own. */
function services(remplacements: Partial<ServicesModule> = {}): ServicesModule {
  const nonAttendu = (nom: string) => () => {
    throw new Error(`${nom} non attendu`);
  };
  return {
    lireTableModule: nonAttendu('lireTableModule'),
    lireDebutTable: nonAttendu('lireDebutTable'),
    enregistrerFicheModule: nonAttendu('enregistrerFicheModule'),
    supprimerFichesModule: nonAttendu('supprimerFichesModule'),
    enregistrerFichierLocal: nonAttendu('enregistrerFichierLocal'),
    partagerSurWhatsApp: nonAttendu('partagerSurWhatsApp'),
    dateDuJour: () => '05/11/2026',
    ...remplacements,
  };
}

describe('lecture des fiches', () => {
  test('une table locale illisible ne donne rien : l’écran garde ses lignes', async () => {
    const s = services({ lireTableModule: async () => Promise.reject(new Error('base fermée')) });
    expect(await lireFichesLocales(s, pensions.table, false)).toBeNull();
  });

  test('les fiches du mode courant seulement, formation ou non', async () => {
    const s = services({ lireTableModule: async () => [fiche('a'), fiche('b', { est_formation: true })] });
    expect((await lireFichesLocales(s, pensions.table, false))?.map((f) => f.id)).toEqual(['a']);
    expect((await lireFichesLocales(s, pensions.table, true))?.map((f) => f.id)).toEqual(['b']);
  });

  test('sur un appareil collaborateur, la table du propriétaire sans fiches de formation ; absente, vide', () => {
    expect(fichesExternes([fiche('a'), fiche('b', { est_formation: true })]).map((f) => f.id)).toEqual(['a']);
    expect(fichesExternes(undefined)).toEqual([]);
  });
});

describe('enregistrement du formulaire', () => {
  test('le rôle Lecteur est refusé sans rien vérifier ni écrire', async () => {
    expect(await enregistrerFormulaire(services(), contexte, pensions, lecteur, {}, null)).toEqual({
      issue: 'refuse',
      message: 'Rôle Lecteur : enregistrement refusé (lecture seule).',
    });
  });

  test('des champs obligatoires vides restent dans le formulaire, rien n’est écrit', async () => {
    const issue = await enregistrerFormulaire(services(), contexte, pensions, proprietaire, {}, null);
    expect(issue.issue).toBe('invalide');
    if (issue.issue === 'invalide') expect(Object.keys(issue.erreurs).length).toBeGreaterThan(0);
  });

  test.each<[string, () => Promise<ResultatEnregistrement>, object]>([
    ['une écriture locale en échec', () => Promise.reject(new Error('quota')), { issue: 'echec', message: 'Enregistrement non appliqué.', conflit: false }],
    [
      'un refus de l’appareil maître',
      async () => ({ ok: false, conflit: false, message: "Enregistrement refusé par l'appareil maître." }),
      { issue: 'echec', message: "Enregistrement refusé par l'appareil maître.", conflit: false },
    ],
    [
      'un conflit de versions',
      async () => ({ ok: false, conflit: true, message: 'Conflit détecté.' }),
      { issue: 'echec', message: 'Conflit détecté.', conflit: true },
    ],
  ])('%s : non appliqué, avec son message', async (_cas, reponse, attendu) => {
    const s = services({ enregistrerFicheModule: reponse });
    expect(await enregistrerFormulaire(s, contexte, pensions, proprietaire, quittance, null)).toEqual(attendu);
  });

  test('une création : valeurs calculées, jamais un exemple, sans version ; message de création', async () => {
    const appel = vi.fn(async (_c: ContexteEnregistrement, _t: string, valeurs: Record<string, unknown>, _v?: number) => ({
      ok: true,
      conflit: false,
      message: '',
      record: fiche('n', valeurs),
    }));
    const issue = await enregistrerFormulaire(services({ enregistrerFicheModule: appel }), contexte, pensions, proprietaire, { ...quittance, est_exemple: true }, null);
    expect(issue).toMatchObject({ issue: 'enregistre', message: 'Enregistrement créé avec succès.' });
    const [, table, valeurs, version] = appel.mock.calls[0];
    expect(table).toBe(pensions.table);
    expect(valeurs).toMatchObject({ est_exemple: false, reste_a_payer: 100000 });
    expect(valeurs).not.toHaveProperty('id');
    expect(version).toBeUndefined();
  });

  test('une modification garde l’id et la version lue (1 quand elle manque) ; le message du service passe avant le sien', async () => {
    const appel = vi.fn(async () => ({ ok: true, conflit: false, message: '' }));
    const s = services({ enregistrerFicheModule: appel });
    expect(await enregistrerFormulaire(s, contexte, pensions, proprietaire, quittance, { id: 'q-1', version: 4 })).toEqual({
      issue: 'enregistre',
      message: 'Modifications enregistrées.',
      record: undefined,
    });
    await enregistrerFormulaire(s, contexte, pensions, proprietaire, quittance, { id: 'q-1', version: null });
    expect(appel.mock.calls.map((c: unknown[]) => [(c[2] as { id: string }).id, c[3]])).toEqual([
      ['q-1', 4],
      ['q-1', 1],
    ]);
    const horsLigne = services({ enregistrerFicheModule: async () => ({ ok: true, conflit: false, message: 'Hors ligne : en attente.' }) });
    expect(await enregistrerFormulaire(horsLigne, contexte, pensions, proprietaire, quittance, null)).toMatchObject({
      message: 'Hors ligne : en attente.',
    });
  });
});

describe('suppression', () => {
  test('une suppression annulée par la base : rien de supprimé, et on le dit', async () => {
    const s = services({ supprimerFichesModule: () => Promise.reject(new Error('transaction')) });
    expect(await supprimerFiches(s, contexte, pensions.table, ['a', 'b'])).toEqual({ supprimes: [], message: 'Suppression non appliquée.', enAttente: [] });
  });

  const horsLigne = 'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.';
  test.each([
    ['tout supprimé : le compte des éléments demandés', { supprimes: ['a', 'b'] }, '2 élément(s) supprimé(s) définitivement.', []],
    ['un refus en chemin garde les suppressions faites avant lui et donne son message', { supprimes: ['a'], refus: 'Suppression refusée.' }, 'Suppression refusée.', []],
    [
      'gardées sur le téléphone hors ligne : jamais « définitivement » tant que le poste patron ne les a pas prises',
      { supprimes: ['a', 'b'], gardees: { nombre: 2, ops: ['o-a', 'o-b'], message: horsLigne } },
      `2 suppression(s) gardée(s) sur ce téléphone, pas encore prise(s) par le poste patron : définitive(s) une fois qu'il l'aura prise(s) — ${horsLigne}`,
      ['o-a', 'o-b'],
    ],
    [
      'l’une prise, l’autre gardée : chacune dite pour ce qu’elle est',
      { supprimes: ['a', 'b'], gardees: { nombre: 1, ops: ['o-b'], message: horsLigne } },
      `1 élément(s) supprimé(s) définitivement. 1 suppression(s) gardée(s) sur ce téléphone, pas encore prise(s) par le poste patron : définitive(s) une fois qu'il l'aura prise(s) — ${horsLigne}`,
      ['o-b'],
    ],
  ])('%s', async (_cas, resultat, message, enAttente) => {
    const s = services({ supprimerFichesModule: async () => resultat });
    expect(await supprimerFiches(s, contexte, pensions.table, ['a', 'b'])).toEqual({ supprimes: resultat.supprimes, message, enAttente });
  });
});

describe('le message d’une saisie gardée sur le téléphone', () => {
  const attente = { texte: 'Hors ligne : gardée.', ops: ['o1', 'o2'], siPrises: 'Prises par le poste patron.' };
  test.each([
    ['l’une attend encore : il reste', ['o2'], { o1: 'prise' }, null],
    ['toutes prises : il donne la réponse', [], { o1: 'prise', o2: 'prise' }, 'Prises par le poste patron.'],
    ['l’une refusée (le bandeau des refus le dit) : il s’en va', [], { o1: 'prise', o2: 'refusee' }, ''],
    ['réponse inconnue de cet onglet : il s’en va', [], {}, ''],
  ])('%s', (_cas, enAttente, issues, attendu) => {
    expect(messageApresReponses(attente, new Set(enAttente), (op) => (issues as Record<string, string>)[op] ?? null)).toBe(attendu);
  });
});

describe('export CSV', () => {
  test('sans ligne, rien n’est écrit ni annoncé', async () => {
    expect(await exporterCsv(services(), pensions, [])).toBeNull();
  });

  test('le fichier du jour en base64, et le message du service, en succès comme en échec', async () => {
    const ecrit = vi.fn(async () => ({ ok: true, message: 'Fichier enregistré.' }));
    const lignes = [fiche('a', quittance)];
    expect(await exporterCsv(services({ enregistrerFichierLocal: ecrit }), pensions, lignes)).toBe(
      '1 ligne(s) CSV exportée(s). Fichier enregistré.',
    );
    const [nom, type, base64, ouvrir] = ecrit.mock.calls[0] as unknown as [string, string, string, boolean];
    expect([nom, type, ouvrir]).toEqual(['module5-05-11-2026.csv', 'text/csv;charset=utf-8', false]);
    expect(new TextDecoder('utf-8', { ignoreBOM: true }).decode(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)))).toBe(texteExportCsv(pensions, lignes));
    const refuse = services({ enregistrerFichierLocal: async () => ({ ok: false, message: 'Enregistrement du fichier impossible.' }) });
    expect(await exporterCsv(refuse, pensions, lignes)).toBe('Enregistrement du fichier impossible.');
  });
});

describe('import CSV', () => {
  const entete = pensions.champs.map((c) => c.libelle).join(';');
  const ligne = pensions.champs.map((c) => String((quittance as Record<string, unknown>)[c.cle] ?? '')).join(';');
  const fichierDe = (texte: string) => ({ text: async () => texte });

  test('le rôle Lecteur est refusé sans lire le fichier', async () => {
    const fichier = { text: vi.fn(async () => '') };
    expect(await importerCsv(services(), contexte, pensions, lecteur, fichier)).toEqual({
      message: 'Rôle Lecteur : import CSV refusé.',
      recharger: false,
    });
    expect(fichier.text).not.toHaveBeenCalled();
  });

  test('un fichier illisible : message, 0 ligne enregistrée, rien à recharger', async () => {
    const fichier = { text: () => Promise.reject(new Error('encodage')) };
    expect(await importerCsv(services(), contexte, pensions, proprietaire, fichier)).toEqual({
      message: `${MESSAGE_CSV_ILLISIBLE} 0 ligne(s) enregistrée(s) avant l'erreur.`,
      recharger: false,
    });
  });

  test('un fichier sans données : son message, rien d’écrit', async () => {
    expect(await importerCsv(services(), contexte, pensions, proprietaire, fichierDe(entete))).toEqual({
      message: MESSAGE_CSV_VIDE,
      recharger: false,
    });
  });

  test('la progression : au départ, toutes les 20 lignes et à la dernière, lignes faites sur lignes lues', async () => {
    const suivi: [number, number][] = [];
    const s = services({
      enregistrerFicheModule: async () => ({ ok: suivi.length % 2 === 0, conflit: false, message: '' }),
    });
    const texte = [entete, ...Array.from({ length: 45 }, () => ligne)].join('\n');
    const issue = await importerCsv(s, contexte, pensions, proprietaire, fichierDe(texte), (f, l) => suivi.push([f, l]));
    expect(suivi).toEqual([
      [0, 45],
      [20, 45],
      [40, 45],
      [45, 45],
    ]);
    // Refused lines count as done but not as imported; the final message stays the same.
    expect(issue.message).toMatch(/^\d+ ligne\(s\) importée\(s\) depuis le fichier CSV\.$/);
    expect(messageImportEnCours(40, 45)).toBe('Import CSV en cours : 40 / 45 ligne(s) traitée(s)…');
  });

  test('une écriture en échec au milieu : les lignes déjà enregistrées sont comptées et montrées', async () => {
    let appels = 0;
    const s = services({
      enregistrerFicheModule: async () => {
        appels += 1;
        if (appels === 3) throw new Error('quota');
        return { ok: true, conflit: false, message: '' };
      },
    });
    const texte = [entete, ligne, ligne, ligne, ligne].join('\r\n');
    expect(await importerCsv(s, contexte, pensions, proprietaire, fichierDe(texte))).toEqual({
      message: `${MESSAGE_CSV_ILLISIBLE} 2 ligne(s) enregistrée(s) avant l'erreur.`,
      recharger: true,
    });
  });

  test('seules les lignes acceptées sont comptées ; la liste est rechargée', async () => {
    let appels = 0;
    const s = services({
      enregistrerFicheModule: async () => {
        appels += 1;
        return { ok: appels !== 2, conflit: false, message: '' };
      },
    });
    const texte = [entete, ligne, ligne, ligne].join('\r\n');
    expect(await importerCsv(s, contexte, pensions, proprietaire, fichierDe(texte))).toEqual({
      message: '2 ligne(s) importée(s) depuis le fichier CSV.',
      recharger: true,
    });
  });
});
