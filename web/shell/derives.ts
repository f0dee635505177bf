// Values every render derives from the root's state (never stored).
import { modulesMetier, paysParCode, type DefinitionModule, type Pays } from '../catalogue';
import { qrCodeSvg } from '../team';
import { totalFiches } from './comptage';
import type { EtatApplication } from './etat';
import { registreEcrans, type DefinitionEcran } from './registre';

export interface ValeursDerivees {
  /** The module shown by "module": `moduleCourant`, else the first module. */
  definitionModuleCourant: DefinitionModule;
  /** The first three modules (bottom bar) and the others ("Plus" drawer). */
  modulesBarreInferieure: DefinitionModule[];
  modulesPlus: DefinitionModule[];
  pays: Pays;
  totalFiches: number;
  demandesEnAttente: unknown[];
  /** The QR Code of the shown invitation's link at 200 px; empty without an invitation. */
  qrInvitation: string;
  definitionEcran: DefinitionEcran;
  barreInferieureMasquee: boolean;
}

type EtatLu = Pick<
  EtatApplication,
  'moduleCourant' | 'structure' | 'compteursModules' | 'etatWifiCourant' | 'ecranCourant' | 'sousVueModule'
> &
  Partial<Pick<EtatApplication, 'invitationCourante'>>;

// The last link drawn: the root derives its values at every change of state, the link rarely changes.
let dernierQr = { lien: '', image: '' };

function qrDuLien(lien: unknown): string {
  if (typeof lien !== 'string' || !lien) return '';
  if (dernierQr.lien !== lien) dernierQr = { lien, image: qrCodeSvg(lien, 200) };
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
  };
}
