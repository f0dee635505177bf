// When an open session ends by itself: no pointer or key input for too long, or too long in the
// background. Pure rules over epoch milliseconds; the root's timer and listeners apply them.
import { delaiInactiviteMs, inactiviteDepassee } from '../store/crypto';
import { delaiInactiviteWifiMs } from '../team';

/** How often the open session is checked. */
export const intervalleVerificationInactiviteMs = 15000;

export const texteVerrouillageInactivite = "Verrouillage automatique après 15 minutes d'inactivité.";
export const texteVerrouillageArrierePlan = "Verrouillage automatique après 15 minutes en arrière-plan.";
export const texteWifiExpiree = "Session Wi-Fi expirée après 5 minutes d'inactivité.";
export const texteWifiFermeeArrierePlan = "Session Wi-Fi fermée après 5 minutes d'inactivité.";

export function limiteInactivite(modeSecondaire: boolean): number {
  return modeSecondaire ? delaiInactiviteWifiMs : delaiInactiviteMs;
}

/** At a check: the time since the last input has reached the limit. */
export function inactiviteAtteinte(maintenant: number, derniereActivite: number, modeSecondaire: boolean): boolean {
  return maintenant - derniereActivite >= limiteInactivite(modeSecondaire);
}

/** When the page comes back into view: it stayed hidden at least as long as the limit. */
export function arrierePlanTropLong(maintenant: number, debutArrierePlan: number | null, modeSecondaire: boolean): boolean {
  if (debutArrierePlan === null) return false;
  if (modeSecondaire) return maintenant - debutArrierePlan >= delaiInactiviteWifiMs;
  return inactiviteDepassee(debutArrierePlan, maintenant);
}
