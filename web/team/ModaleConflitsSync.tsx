// The conflict dialog: the first waiting conflict, field by field, and the choice of the
// version to keep. Nothing is settled without a person's choice.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { CadreModal, focaliserLigneOuTitre, focusPerdu, useTravail } from '../fields';
import { elementIcone } from '../icones';
import {
  badgeSourceConflit,
  lignesConflit,
  nomModuleConflit,
  titreConflits,
  versionAfficheeConflit,
  type ChoixConflit,
} from './conflits';
import type { ConflitSync, ResultatResolutionConflit } from '../shell';

export const texteChoixLocalEnAttente =
  "Votre version est conservée sur cet appareil : elle sera envoyée à l'appareil maître dès qu'il sera de nouveau joignable.";

export interface PropsModaleConflitsSync {
  conflits: readonly ConflitSync[];
  onResoudre: (conflit: ConflitSync, choix: ChoixConflit) => Promise<ResultatResolutionConflit | void>;
  onFermer: () => void;
  /** Leaves a conflict whose local choice waits for the owner's device, and shows the next one. */
  onContinuer: (conflit: ConflitSync) => void;
}

export function ModaleConflitsSync({ conflits, onResoudre, onFermer, onContinuer }: PropsModaleConflitsSync) {
  // The conflict whose local choice was queued while the owner's device was out of reach.
  const [enAttente, setEnAttente] = useState<ConflitSync | null>(null);
  // A choice whose buttons give way to the note that it waits hands the focus to that note. One
  // choice per press: a double click must not settle this conflict twice, nor the next one unseen.
  const refAttente = useRef<HTMLParagraphElement>(null);
  const { occupe, bouton, lancer } = useTravail({ rapport: () => refAttente.current });
  const conflit = conflits[0];
  // Once the last conflict is settled the dialog's buttons are gone and the control that was behind
  // it may be gone too: the keyboard goes on from the record's row, else the screen's heading.
  const dernierId = useRef<string | null>(null);
  if (conflit) dernierId.current = conflit.id;
  const ouvert = conflit !== undefined;
  useLayoutEffect(() => {
    if (!ouvert) return undefined;
    return () => {
      const id = dernierId.current;
      // After the dialog has given the focus back where it could and the list has drawn the choice.
      requestAnimationFrame(() => {
        if (focusPerdu()) focaliserLigneOuTitre(document.querySelector('main') ?? document, id);
      });
    };
  }, [ouvert]);
  if (!conflit) return null;
  const choixEnAttente = enAttente === conflit;

  const choisir = (choix: ChoixConflit) =>
    lancer(async () => {
      try {
        if ((await onResoudre(conflit, choix)) === 'en_attente') setEnAttente(conflit);
      } catch {
        // The conflict stays first in the list and the dialog shows it again with its buttons.
      }
    });

  return (
    <CadreModal
      etiquette="Résolution de conflit de synchronisation"
      testId="modal-conflits-sync"
      variante="comparaison"
      surEchap={occupe ? undefined : onFermer}
      actions={
        choixEnAttente ? (
          <div class="kestro-conflit-actions">
            <p class="kestro-alert-info" role="status" data-testid="conflit-choix-en-attente" ref={refAttente}>
              {texteChoixLocalEnAttente}
            </p>
            <button type="button" class="kestro-btn primaire" data-testid="conflit-continuer" onClick={() => onContinuer(conflit)}>
              {elementIcone('check', 18)} Continuer
            </button>
          </div>
        ) : (
          <div class="kestro-conflit-actions">
            <button type="button" class="kestro-btn" data-testid="conflit-prendre-distant" {...bouton()} onClick={choisir('distant')}>
              {elementIcone('importer', 18)} Prendre la version distante
            </button>
            <button type="button" class="kestro-btn primaire" data-testid="conflit-garder-local" {...bouton()} onClick={choisir('local')}>
              {elementIcone('check', 18)} Garder ma version locale
            </button>
          </div>
        )
      }
    >
      <div class="kestro-conflit-entete">
        <div>
          <h2>{titreConflits(conflits.length)}</h2>
          <div>
            Module : <strong>{nomModuleConflit(conflit.table)}</strong> · Fiche <code>{conflit.id.slice(0, 12)}</code>{' '}
            <span class="kestro-badge orange">{badgeSourceConflit(conflit.source)}</span>
          </div>
        </div>
        <button type="button" class="kestro-btn" {...bouton()} onClick={onFermer}>
          {elementIcone('fermer', 18)} Reporter
        </button>
      </div>
      <p>
        Cette fiche a été modifiée en parallèle sur deux appareils. Comparez les champs ci-dessous et choisissez la version à
        conserver : aucune donnée n'est écrasée silencieusement.
      </p>
      <div class="kestro-table-wrap" tabIndex={0} role="region" aria-label="Comparaison des deux versions">
        <table class="kestro-table">
          <thead>
            <tr>
              <th>Champ</th>
              <th>{`Ma version locale (v${versionAfficheeConflit(conflit.local)})`}</th>
              <th>{`Version distante / Maître (v${versionAfficheeConflit(conflit.distant)})`}</th>
            </tr>
          </thead>
          <tbody>
            {lignesConflit(conflit).map((ligne) => (
              <tr key={ligne.cle} class={ligne.differente ? 'kestro-conflit-ligne differente' : 'kestro-conflit-ligne'}>
                <td>{ligne.libelle}</td>
                <td>{ligne.valeurLocale}</td>
                <td>{ligne.valeurDistante}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </CadreModal>
  );
}
