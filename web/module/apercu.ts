// What the screen keeps of an open document preview, and the documents' titles. Light on
// purpose: the documents themselves are built by ./documents, loaded when first needed.
import type { DefinitionModule } from '../catalogue';
import type { Orientation, TypeDocument } from '../documents';
import type { FicheModule } from '../store';

/** An open document preview. */
export interface DemandeApercu {
  titre: string;
  /** The records; none for the blank form. */
  cibles: FicheModule[];
  typeDocument: TypeDocument;
  orientation: Orientation;
}

export function titreListe(config: DefinitionModule): string {
  return `État — ${config.nom}`;
}

export function titreSelection(config: DefinitionModule, nombre: number): string {
  return `${config.nom} — Sélection (${nombre})`;
}

export function titreFicheVierge(config: DefinitionModule): string {
  return `Fiche de saisie vierge — ${config.nom}`;
}
