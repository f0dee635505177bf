import { describe, expect, test } from 'vitest';
import { modulesMetier } from '../catalogue';
import type { EntreeJournal, FicheModule } from '../store';
import { racineEssai } from '../session/racine-essai.test-outils';
import {
  applicationJournal,
  applicationSynthese,
  documentJournal,
  documentSynthese,
  lignesSynthese,
  ouvrirJournalPdf,
  ouvrirRapportSynthese,
} from './rapports';
import { structureDepuisValeur } from '../catalogue/structure';

const RESIDENTS = modulesMetier[0].table;
const resident = (id: string, forfait: number, drapeaux: Partial<FicheModule> = {}) =>
  ({ id, forfait_mensuel: forfait, est_exemple: false, est_formation: false, ...drapeaux }) as unknown as FicheModule;
const structure = structureDepuisValeur({ nomOrganisme: 'Résidence Ombreval' });

describe('synthèse', () => {
  test('une fiche réelle et trois exemples : 4 dossiers, indicateurs sur la réelle seule ; la formation ne compte jamais', () => {
    const tables = {
      [RESIDENTS]: [
        resident('r', 100000),
        resident('e1', 1, { est_exemple: true }),
        resident('e2', 1, { est_exemple: true }),
        resident('e3', 1, { est_exemple: true }),
        resident('f', 999999, { est_formation: true }),
      ],
    };
    const [residents, soins] = lignesSynthese(tables, 'FCFA');
    expect(residents.nombre).toBe(4);
    expect(residents.indicateurs).toContain('Total pension mensuelle : 100\u00a0000 FCFA');
    expect(residents.indicateurs).toContain('Total résidents : 1');
    expect(residents.indicateurs.split(' · ')).toHaveLength(modulesMetier[0].indicateurs.length);
    expect(soins.nombre).toBe(0);
  });

  test('seulement des exemples : indicateurs sur les exemples', () => {
    const [residents] = lignesSynthese({ [RESIDENTS]: [resident('e1', 50000, { est_exemple: true }), resident('e2', 25000, { est_exemple: true })] }, 'CDF');
    expect(residents.indicateurs).toContain('Total pension mensuelle : 75\u00a0000 CDF');
  });

  test('le document : titre, paires, totaux, alignements ; appareil selon le mode', () => {
    const lignes = lignesSynthese({ [RESIDENTS]: [resident('r', 1), resident('s', 2)] }, 'FCFA');
    const contexte = { structure, lignes, modeSecondaire: false, idCourtCetAppareil: 'QMV-0A1B2C3D', dateDocument: '04/03/2026' };
    const doc = documentSynthese(contexte, 'landscape');
    expect(doc).toMatchObject({
      titre: 'Rapport de synthèse — Résidence Ombreval',
      reference: 'SYN-QMV',
      dateDocument: '04/03/2026',
      entetes: ['Module métier', 'Objet géré', 'Dossiers', 'Indicateurs clés'],
      ligneTotaux: ['TOTAL GÉNÉRAL', '', '2', ''],
      alignements: ['left', 'left', 'right', 'left'],
      signable: true,
      orientation: 'landscape',
    });
    expect(doc.sousTitre).toMatch(/^KESTRO .+ \(v.+\)$/);
    expect(doc.lignes).toHaveLength(5);
    expect(doc.lignes[0].slice(0, 3)).toEqual([modulesMetier[0].nom, modulesMetier[0].objetCentral, '2']);
    expect(doc.pairesFiche.map((p) => p.valeur)).toEqual(['Résidence Ombreval', 'QMV-0A1B2C3D', '2 dossier(s)']);
    expect(documentSynthese({ ...contexte, idCourtCetAppareil: '' }, 'portrait').pairesFiche[1].valeur).toBe('Local');
    expect(documentSynthese({ ...contexte, modeSecondaire: true }, 'portrait').pairesFiche[1].valeur).toBe('Équipe Wi-Fi');
    const app = applicationSynthese(contexte);
    expect([app.nomBaseFichier, app.orientation]).toEqual(['Synthese-qmv', 'portrait']);
    expect(app.construireOptions('landscape').orientation).toBe('landscape');
  });
});

describe('document du journal', () => {
  const entree = (i: number): EntreeJournal => ({
    id: `id-${i}`,
    horodatage: `2025-03-04T10:15:${String(i % 60).padStart(2, '0')}.123Z`,
    utilisateur: 'directrice',
    action: 'CREATION',
    cible: `t:${i}`,
    details: 'version=1',
    hash_precedent: '0'.repeat(64),
    hash_courant: `${i}`.padStart(64, 'f'),
  });
  const entrees = Array.from({ length: 80 }, (_, i) => entree(i));

  test('80 lignes affichées d’un journal de 120 vérifié : le sous-titre du contrôle, les détails non imprimés', () => {
    const doc = documentJournal({ structure, entrees, resultatJournal: 'Chaîne SHA-256 intacte (120 entrées).', dateDocument: '04/03/2026' }, 'landscape');
    expect(doc.sousTitre).toBe('Chaîne SHA-256 intacte (120 entrées).');
    expect(doc.lignes).toHaveLength(80);
    expect(doc.lignes[3]).toEqual(['2025-03-04 10:15:03', 'directrice', 'CREATION', 't:3', 'ffffffffffffffff']);
    expect(doc).toMatchObject({ titre: "Journal d'audit chaîné SHA-256", reference: 'AUD-QMV', signable: true, orientation: 'landscape' });
    expect(doc.alignements).toEqual(['left', 'left', 'left', 'left', 'left']);
    expect(JSON.stringify(doc.lignes)).not.toContain('version=1');
  });

  test('sans contrôle : le nombre d’opérations ; le nom du PDF', () => {
    const contexte = { structure, entrees: entrees.slice(0, 3), resultatJournal: '', dateDocument: '04/03/2026' };
    expect(documentJournal(contexte, 'portrait').sousTitre).toBe('3 opération(s) horodatées et scellées');
    const app = applicationJournal(contexte);
    expect([app.nomBaseFichier, app.orientation]).toEqual(['Journal-Audit-SHA256-qmv', 'landscape']);
  });
});

describe('ouverture des documents', () => {
  test('appareil maître : les tables lues ; collaborateur : les tables du maître en mémoire, « Équipe Wi-Fi »', async () => {
    const lues: string[] = [];
    const maitre = racineEssai({ structure, statutOperation: 'ancien', idCourtCetAppareil: 'QMV-00000001' });
    await ouvrirRapportSynthese(maitre, async (table) => (lues.push(table), table === RESIDENTS ? [resident('r', 5)] : []));
    expect(lues).toEqual(modulesMetier.map((m) => m.table));
    expect(maitre.etat.statutOperation).toBe('');
    const doc = maitre.etat.documentOuvert!.construireOptions('portrait') as unknown as ReturnType<typeof documentSynthese>;
    expect(doc.ligneTotaux[2]).toBe('1');
    expect(doc.pairesFiche[1].valeur).toBe('QMV-00000001');

    const collaborateur = racineEssai({ structure, modeSecondaire: true, tablesExternes: { [RESIDENTS]: [resident('a', 1), resident('b', 1)] } });
    await ouvrirRapportSynthese(collaborateur, async () => Promise.reject(new Error('jamais lu')));
    const docCollab = collaborateur.etat.documentOuvert!.construireOptions('portrait') as unknown as ReturnType<typeof documentSynthese>;
    expect(docCollab.ligneTotaux[2]).toBe('2');
    expect(docCollab.pairesFiche[1].valeur).toBe('Équipe Wi-Fi');
  });

  test('une table illisible : le message, aucun document', async () => {
    const racine = racineEssai();
    expect(await ouvrirRapportSynthese(racine, async () => Promise.reject(new Error('base fermée')))).toBe('Rapport impossible : base fermée');
    expect(racine.etat.documentOuvert).toBeNull();
  });

  test('le journal ouvert reprend les lignes affichées et le résultat du contrôle', async () => {
    const racine = racineEssai({ structure, resultatJournal: "Anomalie détectée à l'index 3.", entreesJournal: [] });
    await ouvrirJournalPdf(racine);
    expect(racine.etat.documentOuvert?.nomBaseFichier).toBe('Journal-Audit-SHA256-qmv');
    expect(racine.etat.documentOuvert?.construireOptions('landscape').sousTitre).toBe("Anomalie détectée à l'index 3.");
  });

  test('« Imprimer » : le document paysage part à l’impression sans ouvrir l’aperçu ; un échec se dit', async () => {
    const racine = racineEssai({ structure });
    const imprimes: { orientation?: string }[] = [];
    expect(await ouvrirJournalPdf(racine, true, async (d) => (imprimes.push(d), { ok: true }))).toBeUndefined();
    expect(imprimes.map((d) => d.orientation)).toEqual(['landscape']);
    expect(racine.etat.documentOuvert).toBeNull();
    expect(await ouvrirJournalPdf(racine, true, async () => ({ ok: false, message: 'Impression Android impossible : x' }))).toBe(
      'Impression Android impossible : x',
    );
    expect(await ouvrirJournalPdf(racine, true, async () => Promise.reject(new Error('pdfmake absent')))).toBe('Erreur impression : pdfmake absent');
  });
});
