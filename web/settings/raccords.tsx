// What the settings subsystem plugs into the application root: the backup dialog.
import type { ContexteRacine, RaccordsApplication } from '../shell';
import { ModaleSauvegarde } from './ModaleSauvegarde';

export const raccordsParametres = {
  rendreSauvegarde: (racine: ContexteRacine) => <ModaleSauvegarde racine={racine} />,
} satisfies RaccordsApplication;
