// The module's documents on screen: the preview (its code loaded on first use) and the alignment toolbar.
import {
  AttenteDocument,
  alignementEffectif,
  useComposantDiffere,
  type AlignementCellule,
  type AlignementH,
  type AlignementV,
  type Densite,
} from '../documents';
import { elementIcone } from '../icones';
import type { EcranCourant } from './contexte';
import type { ProprietesApercuModule } from './VueApercu';

/** The module's documents code (builders, PDF and print), loaded on first use. */
export function chargerDocumentsModule() {
  return import('./documents');
}

/** The preview, drawn once its code is there; a failed load says so and can be closed. */
export function ApercuModule(props: ProprietesApercuModule) {
  const { Composant, erreur } = useComposantDiffere(async () => (await import('./VueApercu')).ApercuModule);
  if (Composant) return <Composant {...props} />;
  return <AttenteDocument titre={props.demande.titre} erreur={erreur} onFermer={props.onFermer} />;
}

const HORIZONTAL: [AlignementH, string][] = [
  ['left', 'Gauche'],
  ['center', 'Centré'],
  ['right', 'Droite'],
];
const VERTICAL: [AlignementV, string][] = [
  ['top', 'Haut'],
  ['middle', 'Milieu'],
  ['bottom', 'Bas'],
];
const MARGES: [Densite, string][] = [
  ['compact', 'Compact'],
  ['normal', 'Normal'],
  ['confort', 'Confort'],
];

/** Above the table while the alignment mode is on: target, scope, and the three settings. */
export function BarreAlignement({ ecran }: { ecran: EcranCourant }) {
  const { cibleAlignement: cible, config } = ecran;
  const type = cible ? (config.champs.find((c) => c.cle === cible.colCle)?.type ?? '') : '';
  const actif: Required<AlignementCellule> = cible
    ? alignementEffectif(ecran.alignement, cible.ligneId, cible.colCle, type)
    : { h: 'left', v: 'middle', pad: ecran.alignement.densiteGlobale };
  const libelle = !cible
    ? 'Cliquez sur une cellule du tableau'
    : cible.estEntete
      ? `En-tête · ${cible.libelleCol}`
      : `Ligne ${cible.indexLigne} · ${cible.libelleCol}`;
  const bouton = (estActif: boolean) => `kestro-align-btn${estActif ? ' actif' : ''}`;
  return (
    <div class="kestro-align-bar kestro-no-print" role="toolbar" aria-label="Alignement et espacement des cellules du tableau">
      <span class="kestro-align-cible" data-testid="alignement-cible">
        {libelle}
      </span>
      <span class="kestro-align-lbl">Portée</span>
      <span class="kestro-align-segment">
        {(['cellule', 'colonne'] as const).map((p) => (
          <button
            key={p}
            type="button"
            class={bouton(ecran.porteeAlignement === p)}
            aria-pressed={ecran.porteeAlignement === p}
            data-testid={`alignement-portee-${p}`}
            onClick={() => ecran.changerPorteeAlignement(p)}
          >
            {p === 'cellule' ? 'Cellule' : 'Colonne'}
          </button>
        ))}
      </span>
      <span class="kestro-align-lbl">Horizontal</span>
      <span class="kestro-align-segment">
        {HORIZONTAL.map(([h, texte]) => (
          <button
            key={h}
            type="button"
            class={bouton(actif.h === h)}
            aria-pressed={actif.h === h}
            disabled={!cible}
            data-testid={`alignement-h-${h}`}
            onClick={() => ecran.appliquerAlignement({ h })}
          >
            {texte}
          </button>
        ))}
      </span>
      <span class="kestro-align-lbl">Vertical</span>
      <span class="kestro-align-segment">
        {VERTICAL.map(([v, texte]) => (
          <button
            key={v}
            type="button"
            class={bouton(actif.v === v)}
            aria-pressed={actif.v === v}
            disabled={!cible}
            data-testid={`alignement-v-${v}`}
            onClick={() => ecran.appliquerAlignement({ v })}
          >
            {texte}
          </button>
        ))}
      </span>
      <span class="kestro-align-lbl">Marges</span>
      <span class="kestro-align-segment">
        {MARGES.map(([pad, texte]) => (
          <button
            key={pad}
            type="button"
            class={bouton(actif.pad === pad)}
            aria-pressed={actif.pad === pad}
            data-testid={`alignement-pad-${pad}`}
            onClick={() => ecran.appliquerAlignement({ pad })}
          >
            {texte}
          </button>
        ))}
      </span>
      <button type="button" class="kestro-btn kestro-btn-compact" data-testid="alignement-reinitialiser" onClick={ecran.reinitialiserAlignement}>
        {elementIcone('rafraichir', 16)} Réinitialiser
      </button>
    </div>
  );
}
