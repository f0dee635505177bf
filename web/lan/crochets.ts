// The two timers of the collaboration, run by the application root at every render: the
// owner's pull every 2 s while sharing is on, the collaborator's refresh or replay every 4 s.
/* eslint-disable react-hooks/rules-of-hooks -- these are the root's hooks (RaccordsApplication.crochets), called at
   every render of the root in the same order; their names say "crochet", which the rule does not read as a hook. */
import { useEffect, useRef } from 'preact/hooks';
import type { ContexteRacine } from '../shell';
import { supportNatifDisponible } from '../bridge';
import type { ServicesBoucleProprietaire } from './boucle-proprietaire';
import { intervalleCollaborateurMs, intervalleProprietaireMs } from './cadence';
import { avecBoucles, tourDansLaLimite } from './chargement-boucles';
import { chargerGardesDebordees, cleGardesDebordees } from './gardes-debordees';
import { cleConflitsWifi, cleRefusWifi, oublierConflitsWifi, rafraichirGardes } from './gardes-membres';
import { cleFileHorsLigne, lireFileHorsLigne } from './stockage';

/** Every 2 s on the owner's device while sharing is on and the host is there. */
export function crochetBoucleProprietaire(racine: ContexteRacine, services?: ServicesBoucleProprietaire): void {
  const courante = useRef(racine);
  courante.current = racine;
  const { modeSecondaire, etatWifiCourant, structure, invitations } = racine.etat;
  const actif = !modeSecondaire && etatWifiCourant.actif === true && (services?.supportNatif ?? supportNatifDisponible)();
  useEffect(() => {
    if (!actif) return undefined;
    const minuterie = setInterval(
      () => avecBoucles((boucles) => boucles.tirerEtAppliquerMutations(courante.current, services)),
      intervalleProprietaireMs,
    );
    return () => clearInterval(minuterie);
  }, [actif, structure, invitations, services]);
}

/**
 * Every 4 s on a collaborator device with an open session: the queue first, else a refresh; a tick
 * that comes while the previous round still runs does nothing.
 */
export function crochetBoucleCollaborateur(racine: ContexteRacine): void {
  const courante = useRef(racine);
  courante.current = racine;
  const { modeSecondaire, jetonWifi, compteCourant, conflits } = racine.etat;
  // Another tab of the page changed the queue, a conflict or a refusal: the banner, the dialog and the
  // join screen show them as they are.
  useEffect(() => {
    if (!modeSecondaire) return undefined;
    // What the browser's database keeps (too large for local storage) is read once the page starts,
    // and again whenever another tab changes it.
    const lireDebordees = () => void chargerGardesDebordees().then(() => rafraichirGardes(courante.current));
    const surStockage = (evenement: StorageEvent) => {
      const { key: cle } = evenement;
      if (cle === null || cle === cleFileHorsLigne) courante.current.modifier({ fileHorsLigne: lireFileHorsLigne() });
      if (cle === null || cle === cleConflitsWifi || cle === cleRefusWifi) rafraichirGardes(courante.current);
      if (cle === null || cle === cleGardesDebordees) lireDebordees();
    };
    lireDebordees();
    window.addEventListener('storage', surStockage);
    return () => window.removeEventListener('storage', surStockage);
  }, [modeSecondaire]);
  // A conflict of a member's change that leaves this page's list (settled, "Reporter", the back key:
  // its own member's act, as only they are offered it) leaves the phone too.
  const conflitsVus = useRef(conflits);
  useEffect(() => {
    const avant = conflitsVus.current;
    conflitsVus.current = conflits;
    if (!modeSecondaire || avant === conflits) return;
    const restent = new Set(conflits.map((c) => c.op));
    oublierConflitsWifi(avant.flatMap((c) => (c.op && !restent.has(c.op) ? [c.op] : [])));
  }, [modeSecondaire, conflits]);
  useEffect(() => {
    if (!modeSecondaire || !jetonWifi || !compteCourant) return undefined;
    const minuterie = setInterval(() => void tourDansLaLimite(courante.current, jetonWifi), intervalleCollaborateurMs);
    return () => clearInterval(minuterie);
  }, [modeSecondaire, jetonWifi, compteCourant]);
}
