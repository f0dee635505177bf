// What the settings subsystem plugs into the application root: the backup dialog, the
// dashboard's synthesis report, and the orientations read again when the settings open.
import { lireOrientationsDocuments } from '../documents';
import type { ContexteRacine, RaccordsApplication } from '../shell';
import { ModaleSauvegarde } from './ModaleSauvegarde';
import { ouvrirRapportSynthese } from './rapports';

export const raccordsParametres = {
  rendreSauvegarde: (racine: ContexteRacine) => <ModaleSauvegarde racine={racine} />,
  ouvrirRapportSynthese: (racine: ContexteRacine) => ouvrirRapportSynthese(racine),
  lireOrientationsDocuments,
} satisfies RaccordsApplication;
