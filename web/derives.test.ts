import { describe, expect, test } from 'vitest';
import { modulesMetier } from './catalogue';
import { etatWifiCourantInitial } from './shell/etat';
import { chargerEncodeurQr, encodeurQrAttendu, valeursDerivees } from './derives';
import type { IdEcran } from './shell';
import type { SousVueModule } from './shell/etat';
import { structureParDefaut } from './settings';
import { creerInvitation, qrCodeSvg } from './team';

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

  test('données en chargement : un appareil collaborateur connecté qui n’a encore reçu aucune table du patron', () => {
    const compte = { id: 'c1', identifiant: 'awa', nom_complet: 'Awa', role: 'operateur', actif: true } as never;
    const cas: Array<[Partial<Parameters<typeof valeursDerivees>[0]>, boolean]> = [
      [{ modeSecondaire: true, connecteWifi: true, compteCourant: compte, tablesExternes: {} }, true],
      [{ modeSecondaire: true, connecteWifi: true, compteCourant: compte, tablesExternes: { residents_seniors_chambres: [] } }, false],
      // Off the network nothing is on its way: the banner says so, the screen does not wait.
      [{ modeSecondaire: true, connecteWifi: false, compteCourant: compte, tablesExternes: {} }, false],
      [{ modeSecondaire: true, connecteWifi: true, compteCourant: null, tablesExternes: {} }, false],
      [{ modeSecondaire: false, connecteWifi: true, compteCourant: compte, tablesExternes: {} }, false],
      [{}, false],
    ];
    for (const [etat, attendu] of cas) expect(valeursDerivees({ ...base, ...etat }).donneesEnChargement).toBe(attendu);
  });

  test('qrInvitation : le QR Code du lien de l’invitation montrée à 200 px, vide sans invitation ou tant que l’encodeur n’est pas venu', async () => {
    expect(valeursDerivees(base).qrInvitation).toBe('');
    const enAttente = creerInvitation('c', 'awa', 'Awa', '', 'http://10.0.0.9:47820', true);
    expect(encodeurQrAttendu(enAttente.lien_local)).toBe(true);
    expect(valeursDerivees({ ...base, invitationCourante: enAttente }).qrInvitation).toBe('');
    await chargerEncodeurQr();
    expect(encodeurQrAttendu(enAttente.lien_local)).toBe(false);
    expect(valeursDerivees({ ...base, invitationCourante: null }).qrInvitation).toBe('');
    const invitation = creerInvitation('c', 'awa', 'Awa', '', 'http://10.0.0.2:47820', true);
    const qr = valeursDerivees({ ...base, invitationCourante: invitation }).qrInvitation;
    expect(qr).toBe(qrCodeSvg(invitation.lien_local, 200));
    const autre = { ...invitation, lien_local: 'http://10.0.0.3:47820/rejoindre-equipe?invite=' + invitation.code };
    expect(valeursDerivees({ ...base, invitationCourante: autre }).qrInvitation).toBe(qrCodeSvg(autre.lien_local, 200));
  });
});
