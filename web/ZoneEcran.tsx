// The main area: the one screen of `ecranCourant`, mounted under its rights.
import type { ComponentChildren } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { ecranRefuse } from './acces';
import { creerCacheEcrans } from './shell/chargementEcran';
import { AttenteChargement, useChargement } from './shell/Differe';
import { ContexteArrivee, useFocusVue, type ArriveeTardive } from './shell/focusVue';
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

/**
 * What the main area shows. Each time another takes its place (keyed by the caller), the keyboard
 * follows the shell's one rule: to the screen's heading, unless the screen placed it itself;
 * `premier` names what takes it instead (a failure's message); a screen's wait takes none.
 */
function VueEcran({
  children,
  premier,
  attente,
}: {
  children: ComponentChildren;
  premier?: (vue: HTMLElement) => HTMLElement | null;
  attente?: boolean;
}) {
  const vue = useRef<HTMLDivElement>(null);
  useFocusVue(vue, { attente, premier: premier && (() => (vue.current ? premier(vue.current) : null)) });
  return (
    <div ref={vue} class="kestro-vue-ecran">
      {children}
    </div>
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
  // The control that asked for the screen, while the page still shows it.
  const [depart] = useState(() => document.activeElement);
  const [tardif] = useState(() => chargement.etat !== 'pret');
  // A screen (or its failure) that comes after the wait takes the focus only where the navigation
  // left it: decided anew at each arrival, a retried load's included.
  const arrivee = useMemo<ArriveeTardive | null>(
    () => (tardif ? { depart } : null),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- one arrival per state the load reaches
    [tardif, depart, chargement.etat],
  );
  // The wait, then the screen or its failure, each in the place of the one before.
  if (chargement.etat === 'en_cours') {
    return (
      <VueEcran key="en_cours" attente>
        <AttenteChargement titre={titre} chargement={chargement} reessayer={reessayer} />
      </VueEcran>
    );
  }
  if (chargement.etat === 'pret') {
    const Composant = chargement.composant;
    return (
      <ContexteArrivee.Provider value={arrivee}>
        <VueEcran key="pret">
          <Composant {...proprietes} />
        </VueEcran>
      </ContexteArrivee.Provider>
    );
  }
  // What says the screen could not come, with "Réessayer" next.
  return (
    <ContexteArrivee.Provider value={arrivee}>
      <VueEcran key="echec" premier={(vue) => vue.querySelector<HTMLElement>('[role="alert"]')}>
        <AttenteChargement titre={titre} chargement={chargement} reessayer={reessayer} />
      </VueEcran>
    </ContexteArrivee.Provider>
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
  // A staff device may leave the owner's Wi-Fi at any moment: its screens come with its session.
  useEffect(() => {
    if (etat.modeSecondaire) prechargerEcransCollaborateur(cacheEcrans, Object.values(registreEcrans), droits);
  }, [etat.modeSecondaire, droits]);
  if (ecran === 'accueil') {
    return (
      <VueEcran key={ecran}>
        <TableauDeBord
          racine={racine}
          derives={derives}
          ouvrirRapportSynthese={
            raccords.ouvrirRapportSynthese ? async () => raccords.ouvrirRapportSynthese?.(racine) : undefined
          }
          acquitterBienvenueMaj={raccords.acquitterBienvenueMaj}
        />
      </VueEcran>
    );
  }
  if (ecranRefuse(ecran, droits, etat.modeSecondaire)) return null;
  const definition = derives.definitionEcran;
  const rendre = ecran !== 'module' ? raccords.ecrans?.[ecran] : undefined;
  if (rendre) return <VueEcran key={ecran}>{rendre(racine)}</VueEcran>;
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
  return (
    <VueEcran key={ecran}>
      <EcranIndisponible titre={definition.titreDefaut} />
    </VueEcran>
  );
}
