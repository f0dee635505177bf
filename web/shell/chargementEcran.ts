// A screen's component obtained once from its registry loader: every opening after the first
// draws at once; a failed load stays reported until the screen is opened again.
import type { ComponentType } from 'preact';
import type { IdEcran, ProprietesEcran } from './ecrans';

export type EtatChargement<P = ProprietesEcran> =
  | { etat: 'en_cours' }
  | { etat: 'pret'; composant: ComponentType<P> }
  | { etat: 'echec'; message: string };

export interface CacheEcrans<C extends string = IdEcran, P = ProprietesEcran> {
  /** What is known now of the screen's component; starts the load when nothing is. */
  lire(ecran: C, charger: () => Promise<ComponentType<P>>): EtatChargement<P>;
  /** A new opening: a load that failed is started again by the next `lire`. */
  oublierEchec(ecran: C): void;
  /** Settles when the load started by `lire` ends (at once when nothing is loading). */
  attendre(ecran: C): Promise<void>;
}

const CONSEIL_RESEAU = "vérifiez la connexion au Wi-Fi de l'appareil maître, puis touchez « Réessayer »";

/**
 * What failed, in French: the browser's own text (English, with an address) never reaches the
 * user. A screen's files that could not be fetched are its styles or its code.
 */
export function messageEchecChargement(erreur: unknown): string {
  const texte = erreur instanceof Error ? erreur.message : String(erreur ?? '');
  if (/preload css|\.css\b/i.test(texte)) return `sa mise en forme n'a pas pu être téléchargée ; ${CONSEIL_RESEAU}`;
  if (/dynamically imported module|module script|failed to fetch|networkerror|load failed/i.test(texte)) {
    return `son code n'a pas pu être téléchargé ; ${CONSEIL_RESEAU}`;
  }
  return "une erreur inattendue a interrompu son ouverture ; touchez « Réessayer »";
}

export function creerCacheEcrans<C extends string = IdEcran, P = ProprietesEcran>(): CacheEcrans<C, P> {
  const etats = new Map<C, EtatChargement<P>>();
  const attentes = new Map<C, Promise<void>>();
  return {
    lire(ecran, charger) {
      const connu = etats.get(ecran);
      if (connu) return connu;
      const enCours: EtatChargement<P> = { etat: 'en_cours' };
      etats.set(ecran, enCours);
      const attente = Promise.resolve()
        .then(charger)
        .then(
          (composant) => {
            etats.set(ecran, { etat: 'pret', composant });
          },
          (erreur: unknown) => {
            etats.set(ecran, { etat: 'echec', message: messageEchecChargement(erreur) });
          },
        );
      attentes.set(ecran, attente);
      return enCours;
    },
    oublierEchec(ecran) {
      if (etats.get(ecran)?.etat === 'echec') etats.delete(ecran);
    },
    attendre: (ecran) => attentes.get(ecran) ?? Promise.resolve(),
  };
}
