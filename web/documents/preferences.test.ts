import { beforeEach, describe, expect, it } from 'vitest';
import { installerStockagesMemoire, type StockageMemoire } from '../session/faux-stockage.test-outils';
import { geometriePage, libelleOrientation, orientationRecommandee } from './geometrie';
import { CLE_ORIENTATIONS, lireOrientationsDocuments, memoriserOrientation, orientationDocument, reinitialiserOrientations } from './orientations';
import {
  CLE_ALIGNEMENTS,
  alignementEffectif,
  alignementHorizontalParDefaut,
  alignementVide,
  avecAlignementCellule,
  avecAlignementColonne,
  avecDensiteTableau,
  enregistrerAlignementTableau,
  lireAlignementTableau,
  nombrePersonnalisationsAlignement,
  reinitialiserAlignementTableau,
} from './alignement';

let local: StockageMemoire;
beforeEach(() => {
  local = installerStockagesMemoire().local;
});

describe('page geometry', () => {
  it.each([
    ['portrait', 595.28, 841.89, 539, 12, 6, 5, 9],
    ['landscape', 841.89, 595.28, 786, 10, 9, 8, 8.5],
  ] as const)('%s', (orientation, l, h, utile, margeCss, colonnes, vierge, police) => {
    expect(geometriePage(orientation)).toEqual({
      orientation,
      largeurPt: l,
      hauteurPt: h,
      largeurUtilePt: utile,
      margePt: 28,
      margeCssMm: margeCss,
      maxColonnes: colonnes,
      maxChampsVierge: vierge,
      taillePolicePt: police,
    });
  });

  it('reads anything but "landscape" as portrait', () => {
    expect(geometriePage('paysage').orientation).toBe('portrait');
    expect(libelleOrientation('landscape')).toBe('Paysage (A4 horizontal)');
    expect(libelleOrientation(undefined)).toBe('Portrait (A4 vertical)');
  });

  it.each([
    ['liste', 'landscape'],
    ['vierge', 'landscape'],
    ['fiche', 'portrait'],
    ['contrat', 'portrait'],
  ])('recommends %s in %s', (type, orientation) => {
    expect(orientationRecommandee(type)).toBe(orientation);
  });
});

describe('remembered orientations', () => {
  it('start with lists and blank forms in landscape, record sheets in portrait', () => {
    expect(lireOrientationsDocuments()).toEqual({
      fiche: 'portrait',
      liste: 'landscape',
      vierge: 'landscape',
      contrat: 'portrait',
      derniere: 'portrait',
    });
  });

  it('keep each stored member only when it is an orientation', () => {
    local.setItem(CLE_ORIENTATIONS, JSON.stringify({ liste: 'paysage', fiche: 'landscape', vierge: 'portrait' }));
    expect(lireOrientationsDocuments()).toMatchObject({ liste: 'landscape', fiche: 'landscape', vierge: 'portrait' });
  });

  it.each(['{pas du json', '"portrait"', 'null'])('read %s as the defaults', (texte) => {
    local.setItem(CLE_ORIENTATIONS, texte);
    expect(lireOrientationsDocuments().liste).toBe('landscape');
  });

  it('remember a choice and the last one; reset removes the record', () => {
    const apres = memoriserOrientation('liste', 'portrait');
    expect(apres).toMatchObject({ liste: 'portrait', derniere: 'portrait' });
    expect(orientationDocument('liste')).toBe('portrait');
    memoriserOrientation('fiche', 'landscape');
    expect(lireOrientationsDocuments()).toMatchObject({ liste: 'portrait', fiche: 'landscape', derniere: 'landscape' });
    expect(reinitialiserOrientations().liste).toBe('landscape');
    expect(local.getItem(CLE_ORIENTATIONS)).toBeNull();
  });

  it('survive a storage that refuses writes (the value is returned, not kept)', () => {
    local.setItem = () => {
      throw new Error('plein');
    };
    expect(memoriserOrientation('vierge', 'portrait').vierge).toBe('portrait');
    expect(orientationDocument('vierge')).toBe('landscape');
  });
});

describe('default horizontal alignment', () => {
  it.each([
    ['reste_a_payer', 'calcule', 'right'],
    ['nb_jours', 'calcule', 'right'],
    ['libelle_calcule', 'calcule', 'left'],
    ['tarif_mensuel', 'texte', 'right'],
    ['montant', 'montant', 'right'],
    ['age', 'entier', 'right'],
    ['poids', 'decimal', 'right'],
    ['code_atelier', 'texte', 'center'],
    ['id', 'texte', 'center'],
    ['id-chambre', 'texte', 'center'],
    ['idee', 'texte', 'left'],
    ['id_chambre', 'texte', 'left'],
    ['Reference', 'texte', 'center'],
    ['naissance', 'date', 'center'],
    ['statut', 'statut', 'center'],
    ['etat_sante', 'texte', 'center'],
    ['nom_resident', 'texte', 'left'],
    ['note_soin', 'TEXTAREA', 'left'],
    ['MONTANT_verse', 'texte', 'right'],
  ])('%s (%s) -> %s', (cle, type, attendu) => {
    expect(alignementHorizontalParDefaut(cle, type)).toBe(attendu);
  });
});

describe('table preferences', () => {
  it('keep only the allowed members of stored entries', () => {
    local.setItem(
      CLE_ALIGNEMENTS,
      JSON.stringify({
        m1: {
          densiteGlobale: 'serre',
          colonnes: { a: { h: 'milieu', v: 'top' }, b: { h: 'gauche' }, c: 'x' },
          cellules: { 'r1::a': { pad: 'confort', h: 'right' } },
        },
      }),
    );
    expect(lireAlignementTableau('m1')).toEqual({
      densiteGlobale: 'normal',
      colonnes: { a: { v: 'top' } },
      cellules: { 'r1::a': { pad: 'confort', h: 'right' } },
    });
  });

  it.each(['{', '[]', '"x"'])('read %s as no preference', (texte) => {
    local.setItem(CLE_ALIGNEMENTS, texte);
    expect(lireAlignementTableau('m1')).toEqual(alignementVide());
  });

  it('apply a column override to the header and every cell except those with their own', () => {
    let a = avecAlignementColonne(alignementVide(), 'nom', { h: 'right' });
    a = avecAlignementCellule(a, 'r2', 'nom', { h: 'left' });
    a = avecAlignementCellule(a, 'r2', 'nom', { v: 'bottom' });
    expect(alignementEffectif(a, '__header__', 'nom', 'texte')).toEqual({ h: 'right', v: 'middle', pad: 'normal' });
    expect(alignementEffectif(a, 'r1', 'nom', 'texte').h).toBe('right');
    expect(alignementEffectif(a, 'r2', 'nom', 'texte')).toEqual({ h: 'left', v: 'bottom', pad: 'normal' });
    expect(alignementEffectif(avecDensiteTableau(a, 'compact'), 'r3', 'date', 'date')).toEqual({ h: 'center', v: 'middle', pad: 'compact' });
  });

  it('count cell, column and density customisations', () => {
    let a = avecAlignementCellule(alignementVide(), 'r1', 'x', { h: 'center' });
    a = avecAlignementColonne(a, 'y', { pad: 'confort' });
    a = avecDensiteTableau(a, 'compact');
    expect(nombrePersonnalisationsAlignement(a)).toBe(3);
    expect(nombrePersonnalisationsAlignement(avecDensiteTableau(alignementVide(), 'compact'))).toBe(1);
  });

  it('store each module apart, and reset one module only', () => {
    enregistrerAlignementTableau('m1', avecDensiteTableau(alignementVide(), 'confort'));
    enregistrerAlignementTableau('m2', avecAlignementColonne(alignementVide(), 'a', { h: 'center' }));
    expect(lireAlignementTableau('m1').densiteGlobale).toBe('confort');
    expect(reinitialiserAlignementTableau('m1')).toEqual(alignementVide());
    expect(lireAlignementTableau('m2').colonnes).toEqual({ a: { h: 'center' } });
    expect(lireAlignementTableau('__proto__')).toEqual(alignementVide());
  });
});
