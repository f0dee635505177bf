// A component fetched on first use (a screen, the frame after sign-in): its loading line while it
// comes, and a French failure line with a retry button when it cannot be fetched.
import type { ComponentType, JSX } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { creerCacheEcrans, type CacheEcrans, type EtatChargement } from './chargementEcran';

/** The component's state in `cache`, redrawn when its load ends; `reessayer` starts a failed load again. */
export function useChargement<C extends string, P>(
  cache: CacheEcrans<C, P>,
  cle: C,
  charger: () => Promise<ComponentType<P>>,
): { chargement: EtatChargement<P>; reessayer: () => void } {
  const [, redessiner] = useState(0);
  const chargement = cache.lire(cle, charger);
  useEffect(() => {
    if (chargement.etat !== 'en_cours') return;
    let actif = true;
    void cache.attendre(cle).then(() => {
      if (actif) redessiner((n) => n + 1);
    });
    return () => {
      actif = false;
    };
  }, [cache, cle, chargement.etat]);
  return {
    chargement,
    reessayer: () => {
      cache.oublierEchec(cle);
      redessiner((n) => n + 1);
    },
  };
}

/** What shows while the component is not there: the loading line, or the failure and "Réessayer". */
export function AttenteChargement({
  titre,
  chargement,
  reessayer,
}: {
  titre?: string;
  chargement: EtatChargement<unknown>;
  reessayer: () => void;
}) {
  return (
    <section class="kestro-card kestro-chargement-differe" data-testid="chargement-ecran" aria-busy={chargement.etat === 'en_cours'}>
      {titre && <h2>{titre}</h2>}
      {chargement.etat === 'echec' ? (
        <>
          <p class="kestro-error" role="alert">{`Cet écran n'a pas pu être chargé : ${chargement.message}.`}</p>
          <button type="button" class="primaire" data-testid="reessayer-chargement" onClick={reessayer}>
            Réessayer
          </button>
        </>
      ) : (
        <p>Chargement...</p>
      )}
    </section>
  );
}

/**
 * A component fetched on its first drawing: the loading line, then the component; its failure
 * line and "Réessayer" when it cannot be fetched.
 */
export function composantDiffere<P>(charger: () => Promise<ComponentType<P>>): ComponentType<P> {
  const cache = creerCacheEcrans<'composant', P>();
  return function ComposantDiffere(proprietes: P) {
    const { chargement, reessayer } = useChargement(cache, 'composant', charger);
    if (chargement.etat !== 'pret') return <AttenteChargement chargement={chargement} reessayer={reessayer} />;
    const Composant = chargement.composant;
    return <Composant {...(proprietes as P & JSX.IntrinsicAttributes)} />;
  };
}
