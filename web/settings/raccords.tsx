// What the settings subsystem plugs into the application root: the backup dialog, the
// dashboard's synthesis report, and the orientations read again when the settings open. The
// dialog and the report are fetched when first opened, not with the lock screen.
import { texteErreur } from '../bridge/erreurs';
import { lireOrientationsDocuments } from '../documents';
import type { ContexteRacine, RaccordsApplication } from '../shell';
import { composantDiffere } from '../shell/Differe';

const ModaleSauvegarde = composantDiffere(() => import('./ModaleSauvegarde').then((m) => m.ModaleSauvegarde));

export const raccordsParametres = {
  rendreSauvegarde: (racine: ContexteRacine) => <ModaleSauvegarde racine={racine} />,
  ouvrirRapportSynthese: async (racine: ContexteRacine) => {
    let rapports: typeof import('./rapports');
    try {
      rapports = await import('./rapports');
    } catch (erreur) {
      // The report's own failures read the same way.
      return `Rapport impossible : ${texteErreur(erreur)}`;
    }
    return rapports.ouvrirRapportSynthese(racine);
  },
  lireOrientationsDocuments,
} satisfies RaccordsApplication;
