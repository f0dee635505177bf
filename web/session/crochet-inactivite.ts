// Armed while a session is open and unlocked: input keeps it alive, a check every 15 s ends it
// after the limit, and coming back from the background after the limit ends it at once.
/* eslint-disable react-hooks/rules-of-hooks -- a root hook (RaccordsApplication.crochets), called at every render
   of the root in the same order; its name says "crochet", which the rule does not read as a hook. */
import { useEffect, useRef } from 'preact/hooks';
import type { ContexteRacine } from '../shell';
import {
  arrierePlanTropLong,
  inactiviteAtteinte,
  intervalleVerificationInactiviteMs,
  texteVerrouillageArrierePlan,
  texteVerrouillageInactivite,
  texteWifiExpiree,
  texteWifiFermeeArrierePlan,
} from './inactivite';
import { expirerSession } from './operations';

export function crochetInactivite(racine: ContexteRacine): void {
  const { compteCourant, sessionVerrouillee, modeSecondaire, jetonWifi } = racine.etat;
  const courante = useRef(racine);
  courante.current = racine;
  const arme = compteCourant !== null && !sessionVerrouillee;

  useEffect(() => {
    if (!arme) return undefined;
    const refs = courante.current.refs;
    const marquerActivite = () => {
      refs.derniereActivite = Date.now();
    };
    const verifier = () => {
      if (inactiviteAtteinte(Date.now(), refs.derniereActivite, modeSecondaire)) {
        expirerSession(courante.current, modeSecondaire ? texteWifiExpiree : texteVerrouillageInactivite);
      }
    };
    const surVisibilite = () => {
      if (document.visibilityState === 'hidden') {
        refs.debutArrierePlan = Date.now();
        return;
      }
      if (arrierePlanTropLong(Date.now(), refs.debutArrierePlan, modeSecondaire)) {
        refs.debutArrierePlan = null;
        expirerSession(courante.current, modeSecondaire ? texteWifiFermeeArrierePlan : texteVerrouillageArrierePlan);
        return;
      }
      refs.debutArrierePlan = null;
    };
    window.addEventListener('pointerdown', marquerActivite);
    window.addEventListener('keydown', marquerActivite);
    document.addEventListener('visibilitychange', surVisibilite);
    const minuteur = window.setInterval(verifier, intervalleVerificationInactiviteMs);
    return () => {
      window.removeEventListener('pointerdown', marquerActivite);
      window.removeEventListener('keydown', marquerActivite);
      document.removeEventListener('visibilitychange', surVisibilite);
      window.clearInterval(minuteur);
    };
  }, [arme, compteCourant, sessionVerrouillee, modeSecondaire, jetonWifi]);
}
