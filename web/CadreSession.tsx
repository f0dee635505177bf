// The frame once a session is open, with the screen of `ecranCourant` and the dialogues above it.
// Fetched on its own while the lock screen waits for the PIN, so that the first page load carries
// only what the lock screen needs.
import { useEffect } from 'preact/hooks';
import { Coquille } from './Coquille';
import { DialogueProtection } from './shell/DialogueProtection';
import { conflitsVisibles, type ValeursDerivees } from './shell';
import type { ContexteRacine } from './shell/etat';
import type { RaccordsApplication } from './shell/raccords';
import { ajusterTitreEnTete } from './shell/titre';
import { VisualiseurApplication } from './shell/VisualiseurApplication';
import { ZoneEcran } from './ZoneEcran';

export interface ProprietesCadreSession {
  racine: ContexteRacine;
  derives: ValeursDerivees;
  raccords: RaccordsApplication;
}

export function CadreSession({ racine, derives, raccords }: ProprietesCadreSession) {
  const { etat } = racine;
  // The root fits the header title after its own changes; this header arrives later, once fetched.
  useEffect(() => {
    const image = requestAnimationFrame(() => ajusterTitreEnTete(racine.refs.titreEnTete, racine.lire().modeTelephone));
    return () => cancelAnimationFrame(image);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- fitted once, when this header first shows; the root fits it after later changes
  }, []);
  return (
    <Coquille
      racine={racine}
      derives={derives}
      verrouillageDisponible={raccords.verrouillerSession !== undefined}
      bandeaux={raccords.rendreBandeaux?.(racine)}
      dialogues={
        <>
          {conflitsVisibles(etat.conflits, etat.compteCourant).length > 0 && raccords.rendreConflits?.(racine)}
          {etat.documentOuvert && raccords.documents && (
            <VisualiseurApplication racine={racine} document={etat.documentOuvert} moteur={raccords.documents} />
          )}
          {etat.modaleSauvegarde != null && raccords.rendreSauvegarde?.(racine)}
          {etat.navigationEnAttente && <DialogueProtection racine={racine} />}
        </>
      }
    >
      <ZoneEcran racine={racine} derives={derives} raccords={raccords} />
    </Coquille>
  );
}
