// The main area: the one screen of `ecranCourant`, mounted under its rights.
import { useEffect, useState } from 'preact/hooks';
import { ecranRefuse } from './acces';
import { creerCacheEcrans } from './chargementEcran';
import type { ValeursDerivees } from './derives';
import type { ContexteRacine } from './etat';
import type { RaccordsApplication } from './raccords';
import type { ChargeurEcran, IdEcran } from './registre';
import { TableauDeBord } from './TableauDeBord';
import { EcranModuleMonte } from './EcranModuleMonte';

function EcranIndisponible({ titre }: { titre: string }) {
  return (
    <section class="kestro-card kestro-ecran-indisponible">
      <h2>{titre}</h2>
      <p>Cet écran n'est pas encore disponible dans cette version.</p>
    </section>
  );
}

// Loaded screens live as long as the page.
const cacheEcrans = creerCacheEcrans();

/** A screen whose component the registry loads on its first opening. */
function EcranCharge({
  ecran,
  titre,
  charger,
  racine,
}: {
  ecran: IdEcran;
  titre: string;
  charger: ChargeurEcran;
  racine: ContexteRacine;
}) {
  const [, redessiner] = useState(0);
  // Mounted once per opening (the main area keys it on the screen): a load that failed is retried.
  useState(() => cacheEcrans.oublierEchec(ecran));
  const chargement = cacheEcrans.lire(ecran, charger);
  useEffect(() => {
    if (chargement.etat !== 'en_cours') return;
    let actif = true;
    void cacheEcrans.attendre(ecran).then(() => {
      if (actif) redessiner((n) => n + 1);
    });
    return () => {
      actif = false;
    };
  }, [ecran, chargement.etat]);
  if (chargement.etat === 'pret') {
    const Composant = chargement.composant;
    return <Composant racine={racine} />;
  }
  return (
    <section class="kestro-card">
      <h2>{titre}</h2>
      {chargement.etat === 'en_cours' ? (
        <p>Chargement...</p>
      ) : (
        <p class="kestro-error" role="alert">{`Cet écran n'a pas pu être chargé : ${chargement.message}. Rouvrez-le pour réessayer.`}</p>
      )}
    </section>
  );
}

export function ZoneEcran({
  racine,
  derives,
  raccords,
}: {
  racine: ContexteRacine;
  derives: ValeursDerivees;
  raccords: RaccordsApplication;
}) {
  const { etat, droits } = racine;
  const ecran = etat.ecranCourant;
  if (ecran === 'accueil') {
    return (
      <TableauDeBord
        racine={racine}
        derives={derives}
        ouvrirRapportSynthese={
          raccords.ouvrirRapportSynthese ? async () => raccords.ouvrirRapportSynthese?.(racine) : undefined
        }
        acquitterBienvenueMaj={raccords.acquitterBienvenueMaj}
      />
    );
  }
  if (ecran === 'module') {
    return <EcranModuleMonte racine={racine} raccords={raccords} definition={derives.definitionModuleCourant} />;
  }
  if (ecranRefuse(ecran, droits, etat.modeSecondaire)) return null;
  const definition = derives.definitionEcran;
  const rendre = raccords.ecrans?.[ecran];
  if (rendre) return rendre(racine);
  if (definition.charger) {
    return <EcranCharge key={ecran} ecran={ecran} titre={definition.titreDefaut} charger={definition.charger} racine={racine} />;
  }
  return <EcranIndisponible titre={definition.titreDefaut} />;
}
