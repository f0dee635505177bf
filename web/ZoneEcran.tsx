// The main area: the one screen of `ecranCourant`, mounted under its rights.
import { useEffect, useState } from 'preact/hooks';
import { ecranRefuse } from './acces';
import { creerCacheEcrans } from './shell/chargementEcran';
import { AttenteChargement, useChargement } from './shell/Differe';
import type { ValeursDerivees } from './shell';
import type { ContexteRacine } from './shell/etat';
import { prechargerEcransCollaborateur } from './shell/prechargement';
import type { RaccordsApplication } from './shell/raccords';
import { registreEcrans } from './registre';
import type { ChargeurEcran, IdEcran, ProprietesEcran } from './shell';
import { TableauDeBord } from './shell/TableauDeBord';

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
  proprietes,
}: {
  ecran: IdEcran;
  titre: string;
  charger: ChargeurEcran;
  proprietes: ProprietesEcran;
}) {
  // Mounted once per opening (the main area keys it on the screen): a load that failed is retried.
  useState(() => cacheEcrans.oublierEchec(ecran));
  const { chargement, reessayer } = useChargement(cacheEcrans, ecran, charger);
  if (chargement.etat === 'pret') {
    const Composant = chargement.composant;
    return <Composant {...proprietes} />;
  }
  return <AttenteChargement titre={titre} chargement={chargement} reessayer={reessayer} />;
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
  // A staff device may leave the owner's Wi-Fi at any moment: its screens come with its session.
  useEffect(() => {
    if (etat.modeSecondaire) prechargerEcransCollaborateur(cacheEcrans, Object.values(registreEcrans), droits);
  }, [etat.modeSecondaire, droits]);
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
  if (ecranRefuse(ecran, droits, etat.modeSecondaire)) return null;
  const definition = derives.definitionEcran;
  const rendre = ecran !== 'module' ? raccords.ecrans?.[ecran] : undefined;
  if (rendre) return rendre(racine);
  if (definition.charger) {
    // Keyed on the screen: the module screen stays mounted while the user switches module.
    return (
      <EcranCharge
        key={ecran}
        ecran={ecran}
        titre={definition.titreDefaut}
        charger={definition.charger}
        proprietes={{ racine, raccords, derives }}
      />
    );
  }
  return <EcranIndisponible titre={definition.titreDefaut} />;
}
