// Values every render derives from the root's state (never stored).
import { modulesMetier, paysParCode, type DefinitionModule } from './catalogue';
import { totalFiches } from './shell/comptage';
import type { EtatApplication } from './shell/etat';
import type { ValeursDerivees } from './shell';
import { registreEcrans } from './registre';

type EtatLu = Pick<
  EtatApplication,
  'moduleCourant' | 'structure' | 'compteursModules' | 'etatWifiCourant' | 'ecranCourant' | 'sousVueModule'
> &
  Partial<Pick<EtatApplication, 'invitationCourante' | 'modeSecondaire' | 'compteCourant' | 'tablesExternes' | 'connecteWifi'>>;

// The QR Code encoder is fetched with the first invitation shown (on the team screen), not with
// the page: until it is there the image is empty, and the root derives again once it comes.
let encodeurQr: ((texte: string, taille: number) => string) | undefined;
let chargementQr: Promise<void> | undefined;

/** Fetches the QR Code encoder once for the page; settles when it is there. */
export function chargerEncodeurQr(): Promise<void> {
  chargementQr ??= import('./team/qr-code').then((m) => {
    encodeurQr = m.qrCodeSvg;
  });
  return chargementQr;
}

/** True when an invitation's QR Code waits for the encoder. */
export function encodeurQrAttendu(lien: unknown): boolean {
  return typeof lien === 'string' && lien !== '' && encodeurQr === undefined;
}

// The last link drawn: the root derives its values at every change of state, the link rarely changes.
let dernierQr = { lien: '', image: '' };

function qrDuLien(lien: unknown): string {
  if (typeof lien !== 'string' || !lien || !encodeurQr) return '';
  if (dernierQr.lien !== lien) dernierQr = { lien, image: encodeurQr(lien, 200) };
  return dernierQr.image;
}

export function valeursDerivees(etat: EtatLu, modules: readonly DefinitionModule[] = modulesMetier): ValeursDerivees {
  const definitionEcran = registreEcrans[etat.ecranCourant];
  const demandes = etat.etatWifiCourant?.demandes;
  return {
    definitionModuleCourant: modules.find((m) => m.id === etat.moduleCourant) ?? modules[0],
    modulesBarreInferieure: modules.slice(0, 3),
    modulesPlus: modules.slice(3),
    pays: paysParCode(etat.structure.paysCode),
    totalFiches: totalFiches(etat.compteursModules),
    demandesEnAttente: Array.isArray(demandes) ? demandes : [],
    qrInvitation: qrDuLien(etat.invitationCourante?.lien_local),
    definitionEcran,
    barreInferieureMasquee:
      !definitionEcran.afficherBarreInferieure || (etat.ecranCourant === 'module' && etat.sousVueModule !== 'liste'),
    donneesEnChargement:
      etat.modeSecondaire === true &&
      etat.compteCourant != null &&
      etat.connecteWifi === true &&
      Object.keys(etat.tablesExternes ?? {}).length === 0,
  };
}
