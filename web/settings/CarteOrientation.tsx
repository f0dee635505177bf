// The settings' orientation card: the orientation each kind of document starts with, stored on
// the device at once.
import { memoriserOrientation, reinitialiserOrientations, SelecteurOrientation, type Orientation, type OrientationsDocuments } from '../documents';
import type { ContexteRacine } from '../shell';

type TypeOriente = 'fiche' | 'liste' | 'vierge';

const LIGNES: readonly { type: TypeOriente; libelle: string; testId: string; message: string }[] = [
  { type: 'fiche', libelle: 'Fiches individuelles', testId: 'param-orientation-fiche', message: 'Orientation des fiches individuelles enregistrée : ' },
  { type: 'liste', libelle: 'États récapitulatifs & tableaux', testId: 'param-orientation-liste', message: 'Orientation des états récapitulatifs enregistrée : ' },
  { type: 'vierge', libelle: 'Fiches vierges terrain (PDF)', testId: 'param-orientation-vierge', message: 'Orientation des fiches vierges enregistrée : ' },
];

export const MESSAGE_ORIENTATIONS_RETABLIES =
  'Orientations recommandées rétablies (Portrait pour fiches, Paysage pour états et fiches vierges).';

/** Stores the choice for one kind of document and gives the screen's state change and message. */
export function choisirOrientation(type: TypeOriente, orientation: Orientation): { orientationsDocuments: OrientationsDocuments; messageParametres: string } {
  const ligne = LIGNES.find((l) => l.type === type)!;
  return {
    orientationsDocuments: memoriserOrientation(type, orientation),
    messageParametres: `${ligne.message}${orientation === 'landscape' ? 'Paysage' : 'Portrait'}.`,
  };
}

export function CarteOrientation({ racine }: { racine: ContexteRacine }) {
  // Read again from the device each time the screen opens.
  const orientations = racine.etat.orientationsDocuments as Partial<OrientationsDocuments>;
  return (
    <section id="param-orientation" class="kestro-card" data-testid="bloc-orientation-parametres">
      <h3>Orientation par défaut des impressions et exports PDF</h3>
      <p class="kestro-note">
        Choisissez l'orientation mémorisée (Portrait ou Paysage) pour vos impressions directes et fichiers PDF. Vous pouvez aussi la
        modifier à tout moment juste avant d'imprimer ou d'exporter.
      </p>
      {LIGNES.map(({ type, libelle, testId }) => (
        <div key={type} class="kestro-ligne-visuel">
          <span class="kestro-libelle-orientation">{libelle}</span>
          <SelecteurOrientation
            valeur={orientations[type] ?? (type === 'fiche' ? 'portrait' : 'landscape')}
            typeDocument={type}
            testIdPrefix={testId}
            onChange={(orientation) => racine.modifier(choisirOrientation(type, orientation))}
          />
        </div>
      ))}
      <button
        type="button"
        class="kestro-btn"
        data-testid="btn-reset-orientation"
        onClick={() => racine.modifier({ orientationsDocuments: reinitialiserOrientations(), messageParametres: MESSAGE_ORIENTATIONS_RETABLIES })}
      >
        Rétablir les recommandations (Portrait / Paysage)
      </button>
    </section>
  );
}
