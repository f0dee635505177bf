// The blank paper entry form of a module: numbered rows to fill in by hand in the field, then to
// report into the application.
import { dateDuJour, type DefinitionModule } from '../catalogue';
import type { Structure } from '../catalogue';
import { geometriePage, type Orientation } from './geometrie';
import type { DocumentA4 } from './modele';
import { orientationDocument } from './orientations';

/** The blank paper entry form of a module: numbered rows to fill by hand, then report in the app. */
export function documentFicheVierge(definition: DefinitionModule, structure: Structure, orientation?: Orientation): DocumentA4 {
  const sens: Orientation = orientation ?? orientationDocument('vierge');
  const g = geometriePage(sens);
  const champs = definition.champs.filter((c) => c.type !== 'calcule').slice(0, g.maxChampsVierge);
  const nombreLignes = sens === 'landscape' ? 10 : 12;
  return {
    titre: `Fiche de saisie vierge — ${definition.nom}`,
    sousTitre: "Registre papier de terrain à reporter sans doublon dans l'application",
    dateDocument: dateDuJour(),
    structure,
    entetes: ['Repère', ...champs.map((c) => c.libelle), 'Reporté', 'Réf. app'],
    lignes: Array.from({ length: nombreLignes }, (_, i) => [String(i + 1), ...champs.map(() => ''), '[ ]', '']),
    signable: false,
    orientation: sens,
  };
}
