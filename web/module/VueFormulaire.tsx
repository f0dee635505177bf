// The create and edit form, laid out by the field toolkit from the module's fields.
import { appliquerChampsCalcules, type DefinitionChamp } from '../catalogue';
import {
  afficherNombre,
  agencerFormulaire,
  ChampDate,
  elementsFocusables,
  estCleTelephone,
  formaterValeurChamp,
  lireNombre as lireNombreSaisi,
  planColonnesTelephone,
  profilLibelleChamp,
  profilsLibellesChamps,
} from '../fields';
import { elementIcone } from '../icones';
import { useFocusVue } from '../shell';
import { useEffect, useRef } from 'preact/hooks';
import type { EcranCourant } from './contexte';
import { champsAffiches } from './formulaire';

type Proprietes = { ecran: EcranCourant };

const TYPES_NOMBRE = new Set(['entier', 'decimal', 'montant']);

function modeClavier(champ: DefinitionChamp): 'decimal' | 'numeric' | 'tel' | undefined {
  if (champ.type === 'decimal') return 'decimal';
  if (champ.type === 'entier' || champ.type === 'montant') return 'numeric';
  return estCleTelephone(champ.cle) ? 'tel' : undefined;
}

function texte(valeur: unknown): string {
  return valeur === undefined || valeur === null ? '' : String(valeur);
}

export function VueFormulaire({ ecran }: Proprietes) {
  const { config, devise, valeurs, erreurs } = ecran;
  const edition = ecran.editionId !== null;
  const calculees = appliquerChampsCalcules(config, valeurs);
  const champs = champsAffiches(config.champs, calculees);
  const placements = agencerFormulaire(champs);
  const planTelephone = planColonnesTelephone(champs, devise);
  const profils = profilsLibellesChamps(champs, devise);

  // An opened form is for typing: the keyboard starts in its first field that takes input.
  const grille = useRef<HTMLDivElement>(null);
  const formulaire = useRef<HTMLFormElement>(null);
  useFocusVue(formulaire, {
    premier: () =>
      (grille.current ? elementsFocusables(grille.current) : []).find((el) => !(el instanceof HTMLInputElement && el.readOnly)) ?? null,
  });

  // A refused submission leaves the focus on the first field marked invalid, in the order shown.
  useEffect(() => {
    if (ecran.tentativesInvalides === 0) return;
    const premier = formulaire.current?.querySelector<HTMLElement>('[aria-invalid="true"]');
    premier?.focus();
    premier?.scrollIntoView({ block: 'center' });
  }, [ecran.tentativesInvalides]);

  return (
    <form
      ref={formulaire}
      class="kestro-card kestro-mod-form"
      noValidate
      onSubmit={ecran.travaux.enregistrement.lancer(ecran.validerEtEnregistrer)}
    >
      <div class="kestro-form-head">
        <h3>{`${edition ? 'Modifier' : 'Enregistrer'} — ${config.objetCentral}`}</h3>
        {ecran.peutEntrainer && (
          <button type="button" class="kestro-btn" onClick={ecran.entrainer}>
            {elementIcone('formation', 16)}
            {" S'entraîner sur ce formulaire"}
          </button>
        )}
      </div>
      <div class="kestro-form-grid" data-agencement-adaptatif="1" ref={grille}>
        {champs.map((champ) => {
          const placement = placements[champ.cle];
          const profil = profils[champ.cle] ?? profilLibelleChamp(champ, devise);
          const pourcentage = placement?.pourcentage ?? 25;
          const profilLargeur = placement?.profil ?? 'modere';
          const ligneIndex = placement?.ligneIndex ?? 0;
          const mobCol = planTelephone[champ.cle] ?? 'full';
          if (champ.type === 'date') {
            return (
              <ChampDate
                key={champ.cle}
                id={champ.cle}
                libelle={champ.libelle}
                libelleOptimise={profil.label}
                obligatoire={champ.obligatoire === true}
                erreurExterne={erreurs[champ.cle]}
                ratioPct={pourcentage}
                profilLargeur={profilLargeur}
                ligneIndex={ligneIndex}
                mobCol={mobCol}
                valeur={texte(valeurs[champ.cle])}
                onChange={(v: string) => ecran.modifierChamp(champ.cle, v)}
              />
            );
          }
          return (
            <div
              key={champ.cle}
              class={`kestro-field${champ.court ? ' court' : ''}`}
              data-ratio-pct={pourcentage}
              data-profil-largeur={profilLargeur}
              data-ligne-form={ligneIndex}
              data-mob-col={mobCol}
              style={{ '--kestro-ratio': String(pourcentage) }}
            >
              <label for={`f-${champ.cle}`} title={profil.tooltip}>
                {profil.label}
                {champ.obligatoire ? ' *' : ''}
                <span class="kestro-help-dot" title={profil.hint}>
                  ?
                </span>
              </label>
              <ChampSaisie ecran={ecran} champ={champ} placeholder={profil.placeholder} hint={profil.hint} calculees={calculees} />
              <div class="kestro-field-hint" id={`hint-${champ.cle}`}>
                {profil.hint}
              </div>
              {erreurs[champ.cle] && (
                <div class="kestro-error" id={`erreur-${champ.cle}`} role="alert">
                  {erreurs[champ.cle]}
                </div>
              )}
            </div>
          );
        })}
      </div>
      <div class="kestro-form-actions">
        <button type="button" class="kestro-btn" onClick={() => ecran.fermerSousVue(false)}>
          Annuler
        </button>
        <button type="submit" class="kestro-btn primaire" data-testid="bouton-enregistrer" {...ecran.travaux.enregistrement.bouton()}>
          {edition ? 'Mettre à jour' : 'Enregistrer'}
        </button>
      </div>
    </form>
  );
}

function ChampSaisie({
  ecran,
  champ,
  placeholder,
  hint,
  calculees,
}: Proprietes & { champ: DefinitionChamp; placeholder: string; hint: string; calculees: Record<string, unknown> }) {
  const enErreur = ecran.erreurs[champ.cle] !== undefined;
  const commun = {
    id: `f-${champ.cle}`,
    title: hint,
    'aria-describedby': enErreur ? `hint-${champ.cle} erreur-${champ.cle}` : `hint-${champ.cle}`,
    'aria-invalid': enErreur ? ('true' as const) : undefined,
    'data-testid': `champ-${champ.cle}`,
  };
  const valeur = ecran.valeurs[champ.cle];
  if (champ.type === 'select' || champ.type === 'statut') {
    return (
      <select {...commun} class="kestro-select" value={texte(valeur)} onChange={(e) => ecran.modifierChamp(champ.cle, e.currentTarget.value)}>
        <option value="">Sélectionner...</option>
        {(champ.options ?? []).map((o) => (
          <option key={o} value={o}>
            {o}
          </option>
        ))}
      </select>
    );
  }
  if (champ.type === 'textarea') {
    return (
      <textarea
        {...commun}
        class="kestro-textarea"
        placeholder={placeholder}
        value={texte(valeur)}
        onInput={(e) => ecran.modifierChamp(champ.cle, e.currentTarget.value)}
      />
    );
  }
  if (champ.type === 'calcule') {
    return (
      <input
        {...commun}
        class="kestro-input kestro-input-calcule"
        readOnly
        value={formaterValeurChamp(champ, calculees[champ.cle], ecran.devise)}
      />
    );
  }
  const nombre = TYPES_NOMBRE.has(champ.type);
  const focus = ecran.champNumeriqueFocus === champ.cle;
  return (
    <input
      {...commun}
      type={estCleTelephone(champ.cle) ? 'tel' : 'text'}
      class={`kestro-input${champ.auto ? ' kestro-input-auto' : ''}`}
      inputMode={modeClavier(champ)}
      placeholder={placeholder}
      value={nombre ? afficherNombre(valeur, champ.type, focus) : texte(valeur)}
      onFocus={nombre ? () => ecran.focaliserChampNumerique(champ.cle) : undefined}
      onBlur={nombre ? () => ecran.focaliserChampNumerique(null) : undefined}
      onInput={(e) => {
        const saisi = e.currentTarget.value;
        ecran.modifierChamp(champ.cle, nombre ? lireNombreSaisi(saisi, champ.type === 'decimal') : saisi);
      }}
    />
  );
}
