// A staff phone's root for the LAN client's tests: signed in as Awa, its session token stored as a
// sign-in leaves it, and one resident in its copy of the owner's tables.
import { memoriserJetonWifi } from '../session';
import { racineEssai } from '../session/racine-essai.test-outils';
import type { EtatApplication } from '../shell';
import type { FicheModule } from '../store';

export const RESIDENTS = 'residents_seniors_chambres';

export const fiche = (id: string, nom: string, version = 1): FicheModule =>
  ({ id, op_uuid: `op-${id}-${version}`, nom_resident: nom, version_enregistrement: version }) as unknown as FicheModule;

export function racineCollaborateur(partiel: Partial<EtatApplication> = {}) {
  memoriserJetonWifi('j');
  return racineEssai({
    modeSecondaire: true,
    jetonWifi: 'j',
    compteCourant: { id: 'c-1', identifiant: 'awa', role: 'operateur' },
    tablesExternes: { [RESIDENTS]: [fiche('r-1', 'Un')] },
    ...partiel,
  });
}
