import { describe, expect, test } from 'vitest';
import { modulesMetier } from '../catalogue';
import { etatWifiCourantInitial } from './etat';
import { valeursDerivees } from './derives';
import type { IdEcran } from './registre';
import type { SousVueModule } from './etat';
import { structureParDefaut } from '../settings';

const base = {
  moduleCourant: 'module2',
  structure: { ...structureParDefaut, paysCode: 'SN' },
  compteursModules: { module1: 2, module2: 5 },
  etatWifiCourant: etatWifiCourantInitial(),
  ecranCourant: 'accueil' as IdEcran,
  sousVueModule: 'liste' as SousVueModule,
};

describe('valeursDerivees', () => {
  test('module courant, modules de la barre et du tiroir « Plus », pays, total, demandes', () => {
    const d = valeursDerivees(base);
    expect(d.definitionModuleCourant.id).toBe('module2');
    expect(d.modulesBarreInferieure.map((m) => m.id)).toEqual(['module1', 'module2', 'module3']);
    expect(d.modulesPlus.map((m) => m.id)).toEqual(['module4', 'module5']);
    expect(d.pays.code).toBe('SN');
    expect(d.totalFiches).toBe(7);
    expect(d.demandesEnAttente).toEqual([]);
    expect(valeursDerivees({ ...base, moduleCourant: 'inconnu' }).definitionModuleCourant).toBe(modulesMetier[0]);
    const demande = { id: 'dem-0123456789abcdef' };
    expect(valeursDerivees({ ...base, etatWifiCourant: { ...base.etatWifiCourant, demandes: [demande] } }).demandesEnAttente).toEqual([
      demande,
    ]);
  });

  test.each<[IdEcran, SousVueModule, boolean]>([
    ['accueil', 'liste', false],
    ['module', 'liste', false],
    ['module', 'formulaire', true],
    ['module', 'fiche', true],
    ['aide', 'liste', true],
    ['parametres', 'liste', true],
  ])('barre du bas sur %s / %s : masquée %s', (ecranCourant, sousVueModule, masquee) => {
    expect(valeursDerivees({ ...base, ecranCourant, sousVueModule }).barreInferieureMasquee).toBe(masquee);
  });
});
