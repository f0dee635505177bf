import { beforeEach, describe, expect, it, vi } from 'vitest';
import { moduleParId, type DefinitionModule } from '../catalogue';
import { alignementVide, avecAlignementCellule, avecAlignementColonne, avecDensiteTableau } from '../documents';
import { installerStockagesMemoire } from '../session/faux-stockage.test-outils';
import { structureParDefaut } from '../settings';
import type { FicheModule } from '../store';
import {
  colonnesDocument,
  construireDocument,
  exporterPdfModule,
  imprimerModule,
  nomFichierPdfModule,
  nomPartagePdfModule,
  type MoteurDocumentsModule,
  type SourceDocuments,
} from './documents';

const residents = moduleParId('module1')!;
const pensions = moduleParId('module5')!;
const structure = { ...structureParDefaut, nomOrganisme: 'Résidence Ombreval' };

function source(config: DefinitionModule, alignement = alignementVide()): SourceDocuments {
  return { config, structure, devise: 'FCFA', alignement };
}

function fiche(id: string, valeurs: Record<string, unknown>): FicheModule {
  return { id, version_enregistrement: 1, ...valeurs } as FicheModule;
}

const quittance = (verse: unknown, attendu: unknown) =>
  fiche('abcdef123456', { num_quittance: 'Q-7', resident_payeur: 'Famille Ngoma', montant_verse: verse, montant_attendu: attendu, observations: 'Octobre' });

beforeEach(() => installerStockagesMemoire());

describe('document columns', () => {
  it('add further fields in landscape up to nine, never a long text', () => {
    const large: DefinitionModule = {
      ...residents,
      champs: [...residents.champs, { cle: 'extra_1', libelle: 'E1', type: 'texte' } as never, { cle: 'extra_2', libelle: 'E2', type: 'texte' } as never],
    };
    const paysage = colonnesDocument(large, 'landscape');
    expect(paysage).toHaveLength(9);
    expect(paysage.slice(0, 6)).toEqual(residents.colonnes.slice(0, 6));
    expect(paysage).not.toContain('observations');
    expect(colonnesDocument(large, 'portrait')).toEqual(residents.colonnes.slice(0, 6));
    expect(colonnesDocument(residents, 'landscape')).toEqual([...residents.colonnes, 'date_entree', 'statut']);
  });
});

describe('record sheet', () => {
  it('states the amount paid in words, else the amount invoiced, else nothing', () => {
    const avecVerse = construireDocument(source(pensions), [quittance(50000, 150000)], pensions.objetCentral, 'portrait', 'fiche');
    expect(avecVerse.mentionSommeEnLettres).toMatch(/^Cinquante\smille francs CFA$/);
    const sansVerse = construireDocument(source(pensions), [quittance(0, 150000)], pensions.objetCentral, 'portrait', 'fiche');
    expect(sansVerse.mentionSommeEnLettres).toMatch(/^Cent\scinquante\smille francs CFA$/);
    const rien = construireDocument(source(pensions), [quittance(0, '0')], pensions.objetCentral, 'portrait', 'fiche');
    expect(rien.mentionSommeEnLettres).toBeUndefined();
    const resident = construireDocument(source(residents), [fiche('r1', { forfait_mensuel: 200000 })], residents.objetCentral, 'portrait', 'fiche');
    expect(resident.mentionSommeEnLettres).toBeUndefined();
  });

  it('has one box per field, amounts marked, long texts full width, and the reference', () => {
    const d = construireDocument(source(pensions), [quittance(50000, 150000)], pensions.objetCentral, 'landscape', 'fiche');
    expect(d).toMatchObject({
      titre: 'Quittance de pension mensuelle',
      sousTitre: `${pensions.nom} — Document officiel Paysage (A4 horizontal)`,
      reference: 'Q-7',
      entetes: [],
      signable: true,
      orientation: 'landscape',
    });
    expect(d.pairesFiche).toHaveLength(pensions.champs.length);
    const verse = d.pairesFiche!.find((p) => p.valeur === '50\u00A0000 FCFA')!;
    expect(verse.estMontant).toBe(true);
    expect(verse.libelle).toContain('FCFA');
    expect(d.pairesFiche!.at(-1)).toMatchObject({ valeur: 'Octobre', pleineLargeur: true });
    const sansRef = construireDocument(source(pensions), [fiche('abcdef123456', {})], 'x', 'portrait', 'fiche');
    expect(sansRef.reference).toBe('abcdef12');
  });
});

describe('list', () => {
  it('totals the money columns of the rows under "TOTAL (n)", the first column always carrying it', () => {
    const fiches = [quittance(50000, 150000), quittance('25 000', 'x')];
    const d = construireDocument(source(pensions), fiches, 'Pensions — Sélection (2)', 'portrait', 'liste');
    expect(d.entetes).toHaveLength(6);
    expect(d.reference).toBeUndefined();
    expect(d.ligneTotaux).toEqual(['TOTAL (2)', '', '', '', '150\u00A0000 FCFA', '75\u00A0000 FCFA']);
    const une = construireDocument(source(pensions), [fiches[0]], 't', 'portrait', 'liste');
    expect(une.reference).toBe('Q-7');
    expect(une.ligneTotaux?.[0]).toBe('TOTAL (1)');
    const sansMontant: DefinitionModule = { ...pensions, colonnes: ['num_quittance', 'resident_payeur'] };
    expect(construireDocument(source(sansMontant), fiches, 't', 'portrait', 'liste').ligneTotaux).toBeUndefined();
    expect(construireDocument(source(pensions), [], 't', 'portrait', 'liste').ligneTotaux).toBeUndefined();
  });

  it('carries the column and cell alignments and the density, a cell override winning over its column', () => {
    let a = avecAlignementColonne(alignementVide(), 'resident_payeur', { h: 'center' });
    a = avecAlignementCellule(a, 'p2', 'resident_payeur', { h: 'right' });
    a = avecDensiteTableau(a, 'compact');
    const d = construireDocument(source(pensions, a), [fiche('p1', {}), fiche('p2', {})], 't', 'portrait', 'liste');
    expect(d.alignements).toEqual(['center', 'center', 'center', 'left', 'right', 'right']);
    expect(d.alignementsCellules![0][2].h).toBe('center');
    expect(d.alignementsCellules![1][2].h).toBe('right');
    expect(d.densiteTableau).toBe('compact');
    expect(d.lignes[0][2]).toBe('—');
  });

  it('gives the blank form for "vierge"', () => {
    const d = construireDocument(source(residents), [], 'x', 'portrait', 'vierge');
    expect(d.titre).toBe(`Fiche de saisie vierge — ${residents.nom}`);
    expect(d.lignes).toHaveLength(12);
  });
});

describe('file names and messages', () => {
  it('name the PDF after the module, the blank form apart', () => {
    expect(nomFichierPdfModule(residents, 'liste', 'landscape', 42)).toBe('module1-landscape-42.pdf');
    expect(nomFichierPdfModule(residents, 'vierge', 'portrait', 42)).toBe('fiche-vierge-module1-portrait-42.pdf');
    expect(nomPartagePdfModule(residents, 'fiche', 'portrait')).toBe('module1-portrait.pdf');
  });

  function moteur(partiel: Partial<MoteurDocumentsModule>): MoteurDocumentsModule {
    return {
      exporterPdfDocumentA4: vi.fn(async () => ({ ok: true })),
      imprimerDocumentA4: vi.fn(async () => ({ ok: true })),
      maintenant: () => 1700,
      ...partiel,
    };
  }
  const demande = { titre: 'État', cibles: [], typeDocument: 'liste' as const, orientation: 'landscape' as const };

  it.each([
    [{ ok: true, message: 'Fichier enregistré dans : /d/x.pdf' }, 'Fichier enregistré dans : /d/x.pdf (Paysage (A4 horizontal))'],
    [{ ok: true }, 'Export PDF terminé (Paysage (A4 horizontal)).'],
    [{ ok: false }, "Échec de l'export PDF."],
  ])('export %j says %s', async (resultat, message) => {
    const m = moteur({ exporterPdfDocumentA4: vi.fn(async () => resultat) });
    expect(await exporterPdfModule(m, source(residents), demande, true)).toBe(message);
    expect(m.exporterPdfDocumentA4).toHaveBeenCalledWith(expect.objectContaining({ titre: 'État' }), 'module1-landscape-1700.pdf', true);
  });

  it.each([
    [{ ok: true, message: "Aperçu d'impression A4 envoyé vers l'imprimante." }, "Aperçu d'impression A4 envoyé vers l'imprimante. (Paysage (A4 horizontal))"],
    [{ ok: true }, 'Impression prête (Paysage (A4 horizontal)).'],
    [{ ok: false }, 'Impression impossible.'],
  ])('print %j says %s', async (resultat, message) => {
    expect(await imprimerModule(moteur({ imprimerDocumentA4: async () => resultat }), source(residents), demande)).toBe(message);
  });

  it('report a document that cannot be produced in French', async () => {
    const echec = async () => {
      throw new Error('Chargement du générateur PDF impossible : réseau');
    };
    expect(await exporterPdfModule(moteur({ exporterPdfDocumentA4: echec }), source(residents), demande)).toBe(
      'Erreur export PDF : Chargement du générateur PDF impossible : réseau',
    );
    expect(await imprimerModule(moteur({ imprimerDocumentA4: echec }), source(residents), demande)).toBe(
      'Erreur impression : Chargement du générateur PDF impossible : réseau',
    );
  });
});
